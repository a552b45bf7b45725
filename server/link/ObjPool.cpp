#include "server/link/ObjPool.h"

#include <utility>

#include "server/link/ObjIDManager.h"

ObjPool::ObjPool(ObjIDManager& ids, int capacity) : mIds(ids)
{
    grow(capacity);
}

ObjPool::~ObjPool()
{
    for (Obj* obj : mItems)
        mIds.release(obj->id);
}

void ObjPool::grow(int capacity)
{
    mItems.reserve(static_cast<size_t>(capacity));
    while (static_cast<int>(mItems.size()) < capacity) {
        mStorage.push_back(std::make_unique<Obj>());
        Obj* obj = mStorage.back().get();
        obj->reset();
        obj->id = mIds.take(obj);
        mItems.push_back(obj);
    }
}

Obj* ObjPool::take()
{
    if (mInUse >= capacity())
        grow(capacity() + capacity() / 2);
    Obj* obj = mItems[static_cast<size_t>(mInUse)];
    obj->poolIndex = mInUse;
    ++mInUse;
    return obj;
}

void ObjPool::release(int poolIndex)
{
    const int last = mInUse - 1;
    if (mInUse <= 0 || poolIndex < 0 || poolIndex > last)
        return;
    std::swap(mItems[static_cast<size_t>(poolIndex)], mItems[static_cast<size_t>(last)]);
    mItems[static_cast<size_t>(poolIndex)]->poolIndex = poolIndex;
    Obj* released = mItems[static_cast<size_t>(last)];
    released->poolIndex = -1;
    released->reset();
    --mInUse;
}
