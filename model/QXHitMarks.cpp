#include "model/QXHitMarks.h"

#include <algorithm>
#include <utility>

QXHitMarks& QXHitMarks::operator=(std::vector<int32_t> frames)
{
    mFrames = std::move(frames);
    mSortedValid = false;
    return *this;
}

void QXHitMarks::push_back(int32_t frame)
{
    mFrames.push_back(frame);
    mSortedValid = false;
}

bool QXHitMarks::anyIn(int64_t first, int64_t last) const
{
    if (mFrames.empty() || first > last)
        return false;
    if (!mSortedValid) {
        mSorted.assign(mFrames.size(), 0);
        std::transform(mFrames.begin(), mFrames.end(), mSorted.begin(),
                       [](int32_t f) { return static_cast<uint32_t>(f); });
        std::sort(mSorted.begin(), mSorted.end());
        mSorted.erase(std::unique(mSorted.begin(), mSorted.end()), mSorted.end());
        mSorted.shrink_to_fit();
        mSortedValid = true;
    }
    if (last < 0 || first > static_cast<int64_t>(UINT32_MAX))
        return false;
    const uint32_t from = static_cast<uint32_t>(std::max<int64_t>(first, 0));
    // The first mark not below from, searched by hand: the checked library
    // build (the sanitized one) verifies the order at each std::lower_bound,
    // a walk of every mark, per step.
    std::size_t low = 0;
    std::size_t high = mSorted.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (mSorted[mid] < from)
            low = mid + 1;
        else
            high = mid;
    }
    return low < mSorted.size() && static_cast<int64_t>(mSorted[low]) <= last;
}
