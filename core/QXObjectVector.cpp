/*
 * Implements the bounds-checked edits and reads of a list of weak object references; bad indexes
 * change nothing and read as null.
 */
#include "core/QXObjectVector.h"

QX_DEFINE_TYPE(QXObjectVector, QXObject)

QXObject* QXObjectVector::pop()
{
    if (mObjects.empty())
        return nullptr;
    // Read before pop_back destroys the weak reference.
    QXObject* last = mObjects.back().get();
    mObjects.pop_back();
    return last;
}

void QXObjectVector::insert(int index, QXObject* object)
{
    // An index equal to size() is allowed and appends.
    if (index < 0 || index > size())
        return;
    mObjects.insert(mObjects.begin() + index, QXWeakRef<QXObject>(object));
}

void QXObjectVector::erase(int index)
{
    if (index < 0 || index >= size())
        return;
    mObjects.erase(mObjects.begin() + index);
}

QXObject* QXObjectVector::get(int index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    return mObjects[static_cast<std::size_t>(index)].get();
}
