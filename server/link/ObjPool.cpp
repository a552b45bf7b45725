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
    const int have = static_cast<int>(mItems.size());
    if (capacity <= have)
        return;
    mItems.reserve(static_cast<size_t>(capacity));
    mChunks.reserve(mChunks.size() + 1);
    // The block is kept before any object takes an id, so an id never
    // outlives its object whatever fails on the way.
    mChunks.emplace_back(new Obj[static_cast<size_t>(capacity - have)]);
    Obj* chunk = mChunks.back().get();
    for (int i = 0; i < capacity - have; ++i) {
        Obj* obj = &chunk[i];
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
