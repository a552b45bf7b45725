/*
 * Keeps callables in a vector of slots and, for longer lists, a hash index from each callable to
 * the chain of its slots. Adding and removing keep slots, chains and the live count in step;
 * contains and inOrder only read them. The index stores slot numbers, so once slots move it has to
 * be dropped and built anew.
 */
#include "assets/AssetListeners.h"

#include <functional>
#include <new>

std::size_t AssetListeners::CallableHash::operator()(const QXFunction& f) const
{
    const QXFunction::Handle* handle = f.handle();
    const std::size_t function = std::hash<std::intptr_t>()(handle ? handle->functionId() : 0);
    const std::size_t object = std::hash<std::intptr_t>()(handle ? handle->objectId() : 0);
    // A plain xor would give ids (1, 2) and (2, 1) the same hash; the shifts and the sum keep the
    // two roles apart.
    return function ^ (object + 0x9e3779b97f4a7c15ull + (function << 6) + (function >> 2));
}

void AssetListeners::add(const QXFunction& listener)
{
    if (!listener.hasHandle())
        return;
    // Slot numbers are 32 bits and kNone marks the end of a chain, so no slot may get that number.
    if (mSlots.size() >= kNone - 1)
        throw std::bad_alloc();
    mSlots.push_back({listener, kNone});
    ++mLive;
    if (mIndex)
        enter(static_cast<uint32_t>(mSlots.size() - 1));
    else if (mSlots.size() >= kIndexedFrom)
        rebuildIndex();
}

void AssetListeners::enter(uint32_t slot)
{
    // Room first (a failed allocation leaves the list without the listener
    // rather than unindexed).
    auto found = mIndex->find(mSlots[slot].listener);
    if (found == mIndex->end()) {
        try {
            mIndex->emplace(mSlots[slot].listener, Places{slot, slot});
        } catch (...) {
            // The slot is the one add has just pushed, so popping the last one undoes exactly
            // that.
            mSlots.pop_back();
            --mLive;
            throw;
        }
        return;
    }
    // Joined at the tail, so first stays the oldest: with places 3 and 7, slot 12 is linked from 7
    // and becomes last.
    mSlots[found->second.last].nextSame = slot;
    found->second.last = slot;
}

bool AssetListeners::removeFirstSame(const QXFunction& listener)
{
    if (!listener.hasHandle() || mLive == 0)
        return false;
    uint32_t slot = kNone;
    if (mIndex) {
        auto found = mIndex->find(listener);
        if (found == mIndex->end())
            return false;
        slot = found->second.first;
        // Read before the slot's link is wiped below: removing from places 3, 7 and 12 makes 7 the
        // first.
        found->second.first = mSlots[slot].nextSame;
        if (found->second.first == kNone)
            mIndex->erase(found);
    } else {
        for (std::size_t i = 0; i < mSlots.size(); ++i) {
            if (mSlots[i].listener.sameCallable(listener)) {
                slot = static_cast<uint32_t>(i);
                break;
            }
        }
        if (slot == kNone)
            return false;
    }
    mSlots[slot].listener.reset();
    mSlots[slot].nextSame = kNone;
    --mLive;
    if (mLive == 0) {
        mSlots.clear();
        mIndex.reset();
    } else if (mSlots.size() >= 2 * kIndexedFrom && mLive * 2 < mSlots.size()) {
        // Reached with 32 slots and 15 live, not with 16: a pass drops more slots than it keeps,
        // so its cost spreads over the removals before it.
        closeUp();
    }
    return true;
}

bool AssetListeners::contains(const QXFunction& listener) const
{
    if (!listener.hasHandle() || mLive == 0)
        return false;
    if (mIndex)
        return mIndex->count(listener) != 0;
    for (const Slot& s : mSlots)
        if (s.listener.sameCallable(listener))
            return true;
    return false;
}

void AssetListeners::closeUp()
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < mSlots.size(); ++i) {
        if (mSlots[i].listener.hasHandle()) {
            if (kept != i)
                mSlots[kept] = std::move(mSlots[i]);
            ++kept;
        }
    }
    mSlots.resize(kept);
    // The places moved: the old index is wrong from here on.
    mIndex.reset();
    if (mSlots.size() >= kIndexedFrom)
        rebuildIndex();
}

void AssetListeners::rebuildIndex()
{
    // The index only saves walks: without the memory for it the list is
    // walked, as a short one is, and the change that asked for it stands.
    try {
        mIndex = buildIndex();
    } catch (const std::bad_alloc&) {
        // While the list has 16 slots or more, each later add tries the build again.
        mIndex.reset();
    }
}

std::unique_ptr<AssetListeners::Index> AssetListeners::buildIndex()
{
    auto index = std::make_unique<Index>();
    index->reserve(mSlots.size());
    for (std::size_t i = 0; i < mSlots.size(); ++i) {
        Slot& s = mSlots[i];
        // Wipes links left by an earlier layout or by a build that ran out of memory.
        s.nextSame = kNone;
        if (!s.listener.hasHandle())
            continue;
        auto found = index->find(s.listener);
        if (found == index->end()) {
            index->emplace(s.listener, Places{static_cast<uint32_t>(i), static_cast<uint32_t>(i)});
        } else {
            mSlots[found->second.last].nextSame = static_cast<uint32_t>(i);
            found->second.last = static_cast<uint32_t>(i);
        }
    }
    return index;
}

std::vector<QXFunction> AssetListeners::inOrder() const
{
    std::vector<QXFunction> out;
    out.reserve(mLive);
    for (const Slot& s : mSlots) {
        if (s.listener.hasHandle())
            out.push_back(s.listener);
    }
    return out;
}
