/*
 * Edits and searches a list of type pointers it never frees; a bad index is clamped on insert,
 * ignored on erase and answered with null on get.
 */
#include "core/QXTypeVector.h"

#include <algorithm>

void QXTypeVector::insert(int index, const QXObject::Type* type)
{
    const int at = std::clamp(index, 0, size());
    mTypes.insert(mTypes.begin() + at, type);
}

void QXTypeVector::erase(int index)
{
    if (index >= 0 && index < size())
        mTypes.erase(mTypes.begin() + index);
}

const QXObject::Type* QXTypeVector::get(int index) const
{
    return index >= 0 && index < size() ? mTypes[static_cast<size_t>(index)] : nullptr;
}

bool QXTypeVector::contains(const QXObject::Type* type) const
{
    return std::find(mTypes.begin(), mTypes.end(), type) != mTypes.end();
}

bool QXTypeVector::containsChainOf(const QXObject::Type* type) const
{
    // The walk ends at a null parent, so a null type answers false at once.
    for (const QXObject::Type* t = type; t; t = t->parent) {
        if (contains(t))
            return true;
    }
    return false;
}
