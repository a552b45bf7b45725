#pragma once

#include <cstddef>
#include <cstdint>

// What loading one database may take, counted as it is taken and checked
// before each allocation: the bytes of the tree being built (containers,
// texts past the inline size, each as the block the allocator hands out)
// and the readers' working stacks. A file whose text would build more is
// refused part-way instead of ending in an allocation failure. The live
// store counts its tree with the same formula (DBFootprint) and refuses a
// change that would take it past the bound, so what it holds always loads
// again.
class DBLoadBudget {
public:
    // Tree and reader stacks together, counted.
    static constexpr size_t kMaxTreeBytes = size_t(320) << 20;

    explicit DBLoadBudget(size_t limit = kMaxTreeBytes) : mLimit(limit) {}

    // False (and nothing taken) when the bytes would take the total past the
    // limit; the budget then stays exceeded.
    bool take(size_t bytes)
    {
        if (mExceeded || bytes > mLimit - mUsed) {
            mExceeded = true;
            return false;
        }
        mUsed += bytes;
        if (mUsed > mPeak)
            mPeak = mUsed;
        return true;
    }
    void give(size_t bytes) { mUsed -= bytes < mUsed ? bytes : mUsed; }

    size_t used() const { return mUsed; }
    size_t peak() const { return mPeak; }
    size_t limit() const { return mLimit; }
    bool exceeded() const { return mExceeded; }

private:
    size_t mLimit;
    size_t mUsed = 0;
    size_t mPeak = 0;
    bool mExceeded = false;
};
