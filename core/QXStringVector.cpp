/*
 * Index access with bounds checks: insert clamps a bad index, get answers null and erase does
 * nothing.
 */
#include "core/QXStringVector.h"

#include <algorithm>

void QXStringVector::insert(int index, const std::string& text)
{
    const int at = std::clamp(index, 0, size());
    mItems.insert(mItems.begin() + at, text);
}

const char* QXStringVector::get(int index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    // Points into the stored string, so a later insert or erase can leave it dangling.
    return mItems[static_cast<size_t>(index)].c_str();
}

void QXStringVector::erase(int index)
{
    if (index >= 0 && index < size())
        mItems.erase(mItems.begin() + index);
}
