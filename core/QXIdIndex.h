#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// A hash index of small integer ids whose keys are kept elsewhere (names and
// keys in a config's bytes): four bytes a slot, open addressing with linear
// probing. The caller hashes and compares; the index stores only ids, so
// finding, adding and removing take constant time on average and the whole
// index costs about eight bytes an entry. That average holds only while the
// hashes spread: keys that outside input chooses (names, keys, ids read
// from files) are hashed with QXKeyedHash, which no file can aim at one run
// of slots.
class QXIdIndex {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    QXIdIndex() = default;
    QXIdIndex(const QXIdIndex&) = delete;
    QXIdIndex& operator=(const QXIdIndex&) = delete;
    QXIdIndex(QXIdIndex&&) = default;
    QXIdIndex& operator=(QXIdIndex&&) = default;

    size_t size() const { return mCount; }
    size_t slots() const { return mMask ? mMask + 1 : 0; }
    void clear()
    {
        mSlots.reset();
        mMask = 0;
        mCount = 0;
    }

    // The first id whose key matches(id) answers true, or kNone.
    template <class Matches>
    uint32_t find(size_t hash, Matches matches) const
    {
        if (mCount == 0)
            return kNone;
        for (size_t i = hash & mMask;; i = (i + 1) & mMask) {
            const uint32_t slot = mSlots[i];
            if (slot == 0)
                return kNone;
            if (matches(slot - 1))
                return slot - 1;
        }
    }

    // Adds id (not yet in the index); hashOf(id) gives the hash of any id
    // held, for the move into a larger table.
    template <class HashOf>
    void insert(size_t hash, uint32_t id, HashOf hashOf)
    {
        if ((mCount + 1) * 4 > slots() * 3)
            grow(mCount + 1, hashOf);
        place(hash, id);
        ++mCount;
    }

    // Room for count entries without a move, so that a parse whose size is
    // known up front takes its table once.
    template <class HashOf>
    void reserve(size_t count, HashOf hashOf)
    {
        if (count * 4 > slots() * 3)
            grow(count, hashOf);
    }

    // Removes id, which hashes to hash; the entries after it close the gap
    // (no tombstones, so a table edited for a whole session stays short).
    template <class HashOf>
    void erase(size_t hash, uint32_t id, HashOf hashOf)
    {
        if (mCount == 0)
            return;
        size_t hole = hash & mMask;
        for (;; hole = (hole + 1) & mMask) {
            if (mSlots[hole] == 0)
                return;
            if (mSlots[hole] == id + 1)
                break;
        }
        for (size_t next = (hole + 1) & mMask; mSlots[next] != 0; next = (next + 1) & mMask) {
            const size_t home = hashOf(mSlots[next] - 1) & mMask;
            // The entry may move into the hole unless its home lies after
            // the hole, cyclically, up to where it sits.
            const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (stays)
                continue;
            mSlots[hole] = mSlots[next];
            hole = next;
        }
        mSlots[hole] = 0;
        --mCount;
    }

private:
    void place(size_t hash, uint32_t id)
    {
        size_t i = hash & mMask;
        while (mSlots[i] != 0)
            i = (i + 1) & mMask;
        mSlots[i] = id + 1;
    }

    template <class HashOf>
    void grow(size_t count, HashOf hashOf)
    {
        size_t wanted = 16;
        while (wanted * 3 < count * 4) {
            if (wanted > (SIZE_MAX >> 2) / sizeof(uint32_t))
                throw std::bad_alloc();
            wanted *= 2;
        }
        // The new table first: a failed allocation leaves the index whole.
        std::unique_ptr<uint32_t[]> fresh(new uint32_t[wanted]());
        const size_t oldSlots = slots();
        std::unique_ptr<uint32_t[]> old = std::move(mSlots);
        mSlots = std::move(fresh);
        mMask = wanted - 1;
        for (size_t i = 0; i < oldSlots; ++i) {
            if (old[i] != 0)
                place(hashOf(old[i] - 1), old[i] - 1);
        }
    }

    std::unique_ptr<uint32_t[]> mSlots;
    size_t mMask = 0;
    size_t mCount = 0;
};
