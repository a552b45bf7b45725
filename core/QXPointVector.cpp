/*
 * Index-based edits and lookups on the point list, where a bad index never reaches the vector.
 */
#include "core/QXPointVector.h"

#include <algorithm>

void QXPointVector::insert(int index, const QXPoint& p)
{
    const int at = std::clamp(index, 0, size());
    mItems.insert(mItems.begin() + at, p);
}

void QXPointVector::erase(int index)
{
    if (index >= 0 && index < size())
        mItems.erase(mItems.begin() + index);
}

QXPoint* QXPointVector::get(int index)
{
    // Points into the vector's storage, so it holds only until the list changes.
    return index >= 0 && index < size() ? &mItems[static_cast<size_t>(index)] : nullptr;
}

const QXPoint* QXPointVector::get(int index) const
{
    return index >= 0 && index < size() ? &mItems[static_cast<size_t>(index)] : nullptr;
}
