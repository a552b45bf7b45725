#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

// A fixed-capacity ring between exactly one producing and one consuming
// thread: full at capacity - 1 entries, empty when head equals tail. The
// producer fills the slot at its write index and then publishes the head with
// a release store; the consumer loads the head with acquire before it reads a
// slot, and gives the slot back by a release store of the tail, which the
// producer loads with acquire before it writes that slot again.
//
// The producer may stage several entries and publish them at once, so a
// consumer sees a batch whole or not at all.
//
// Entries are plain records in zero-filled memory from the C allocator:
// large rings cost address space, and pages only once entries are used. As
// the write index goes round, every slot's pages become resident in turn, so
// a ring of large entries used a few at a time would end up resident in full;
// releaseDrained lets its producer give back the pages of what was taken.
template <class Entry>
class PacketRing {
    static_assert(std::is_trivially_copyable<Entry>::value, "ring entries are copied as plain bytes");

public:
    // capacity below 2 makes a ring that is always full and always empty.
    explicit PacketRing(int capacity)
        : mCapacity(capacity >= 2 ? capacity : 0),
          mEntries(mCapacity ? static_cast<Entry*>(std::calloc(static_cast<std::size_t>(mCapacity), sizeof(Entry)))
                             : nullptr)
    {
        if (!mEntries)
            mCapacity = 0;
    }
    ~PacketRing() { std::free(mEntries); }
    PacketRing(const PacketRing&) = delete;
    PacketRing& operator=(const PacketRing&) = delete;

    // False when the entries could not be allocated.
    bool valid() const { return mEntries != nullptr; }
    int capacity() const { return mCapacity; }

    // Producer side.
    bool full() const { return !mEntries || next(mWrite) == mTail.load(std::memory_order_acquire); }
    // The slot the next entry is written into; only when !full().
    Entry& writeSlot() { return mEntries[mWrite]; }
    // Takes the written slot into the batch the next publish hands over.
    void stage()
    {
        mWrite = next(mWrite);
        if (mWritten < mCapacity - 1)
            ++mWritten;
    }
    void publish() { mHead.store(mWrite, std::memory_order_release); }
    void push()
    {
        stage();
        publish();
    }
    bool hasStaged() const { return mWrite != mHead.load(std::memory_order_relaxed); }
    // Once at least `bytes` of the entries written since the last release
    // have been taken by the consumer, the whole pages of those entries go
    // back to the system and read as zero again, as from calloc: a consumer
    // that lags keeps resident only what waits for it, not every slot the
    // ring has gone round. Nothing staged or waiting is released, nor the
    // slot at the write index (the producer may hold it); the consumer reads
    // no slot it has given back. Returns whether pages were released.
    bool releaseDrained(std::size_t bytes)
    {
        if (!mEntries || mWritten == 0)
            return false;
        // The consumer only moves the tail on, so the slots before this one
        // stay taken while they are given back.
        const int tail = mTail.load(std::memory_order_acquire);
        const int waiting = mWrite >= tail ? mWrite - tail : mWrite + mCapacity - tail;
        const int taken = mWritten - waiting;
        if (taken <= 0 || static_cast<std::size_t>(taken) * sizeof(Entry) < bytes)
            return false;
        const int from = tail - taken;
        if (from >= 0) {
            releasePages(from, tail);
        } else {
            releasePages(from + mCapacity, mCapacity);
            releasePages(0, tail);
        }
        mWritten = waiting;
        return true;
    }

    // Consumer side.
    bool empty() const
    {
        return !mEntries || mTail.load(std::memory_order_relaxed) == mHead.load(std::memory_order_acquire);
    }
    // The oldest published entry; only when !empty().
    Entry& readSlot() { return mEntries[mTail.load(std::memory_order_relaxed)]; }
    void pop() { mTail.store(next(mTail.load(std::memory_order_relaxed)), std::memory_order_release); }

    // Published entries not yet taken; exact only on the consumer's thread.
    int size() const
    {
        if (!mEntries)
            return 0;
        const int head = mHead.load(std::memory_order_acquire);
        const int tail = mTail.load(std::memory_order_acquire);
        return head >= tail ? head - tail : head + mCapacity - tail;
    }

private:
    int next(int index) const { return index + 1 == mCapacity ? 0 : index + 1; }
    // The pages wholly inside entries first..last-1; a page shared with an
    // entry outside them stays.
    void releasePages(int first, int last)
    {
#if defined(__linux__)
        static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(mEntries + first);
        const auto end = reinterpret_cast<std::uintptr_t>(mEntries + last);
        const std::uintptr_t low = (begin + page - 1) / page * page;
        const std::uintptr_t high = end / page * page;
        if (high > low)
            madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED);
#else
        (void)first;
        (void)last;
#endif
    }

    int mCapacity;
    Entry* mEntries;
    // Producer-owned: where the next entry goes, ahead of mHead while staged.
    int mWrite = 0;
    // Producer-owned: entries written since the last release, the ones just
    // before mWrite (at most all but the slot at mWrite).
    int mWritten = 0;
    // Apart, so the two threads do not fight over one cache line.
    alignas(64) std::atomic<int> mHead{0};
    alignas(64) std::atomic<int> mTail{0};
};
