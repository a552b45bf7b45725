#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The places of a list whose entries are removed without moving the rest:
// each slot is live or removed, and the slot at a place among the live ones
// is found in log n (a Fenwick tree of live counts). Replaying removals by
// place then costs log n each instead of a shift of the whole list.
class DBSlotIndex {
public:
    explicit DBSlotIndex(size_t slots);

    size_t slots() const { return mLive.size(); }
    size_t live() const { return mLiveCount; }
    bool isLive(size_t slot) const { return mLive[slot]; }

    // The slot of the live entry at `place` (place < live()), and the place
    // of a live slot among the live ones.
    size_t slotAt(size_t place) const;
    size_t placeOf(size_t slot) const { return prefix(slot); }
    void remove(size_t slot);
    // A live slot after the last.
    void append();

private:
    size_t prefix(size_t slots) const;

    // 1-based: mTree[i] counts the live slots (i - lowbit(i), i].
    std::vector<uint32_t> mTree;
    std::vector<bool> mLive;
    size_t mLiveCount = 0;
};
