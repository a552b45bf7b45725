#include "server/db/DBSlotIndex.h"

namespace {

size_t lowBit(size_t i)
{
    return i & (~i + 1);
}

}  // namespace

DBSlotIndex::DBSlotIndex(size_t slots) : mTree(slots + 1, 0), mLive(slots, true), mLiveCount(slots)
{
    // Every slot live: each node covers exactly its range.
    for (size_t i = 1; i <= slots; ++i)
        mTree[i] = static_cast<uint32_t>(lowBit(i));
}

size_t DBSlotIndex::prefix(size_t slots) const
{
    size_t sum = 0;
    for (size_t i = slots; i > 0; i -= lowBit(i))
        sum += mTree[i];
    return sum;
}

size_t DBSlotIndex::slotAt(size_t place) const
{
    // Descends from the highest power of two: the last node whose prefix
    // still holds at most `place` live slots lies just before the answer.
    const size_t n = mLive.size();
    size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    size_t at = 0;
    size_t left = place;
    for (; step > 0; step /= 2) {
        if (at + step <= n && mTree[at + step] <= left) {
            at += step;
            left -= mTree[at];
        }
    }
    return at;
}

void DBSlotIndex::remove(size_t slot)
{
    if (!mLive[slot])
        return;
    mLive[slot] = false;
    --mLiveCount;
    for (size_t i = slot + 1; i < mTree.size(); i += lowBit(i))
        --mTree[i];
}

void DBSlotIndex::append()
{
    const size_t i = mLive.size() + 1;
    mLive.push_back(true);
    ++mLiveCount;
    // The new node covers (i - lowbit(i), i]: the live slots before it in
    // that range, and itself.
    mTree.push_back(static_cast<uint32_t>(prefix(i - 1) - prefix(i - lowBit(i)) + 1));
}
