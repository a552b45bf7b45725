#include "server/link/ObjPool.h"

#include <algorithm>
#include <utility>

#include "server/link/Obj.h"

ObjPool::ObjPool(ObjIDManager& ids, int capacity) : mManager(ids)
{
    grow(capacity);
}

ObjPool::~ObjPool()
{
    // Last to first: the manager then takes the ids back from its top.
    for (auto id = mIds.rbegin(); id != mIds.rend(); ++id)
        mManager.release(*id);
}

void ObjPool::grow(int capacity)
{
    const int have = static_cast<int>(mIds.size());
    // Only as many objects as there are ids for: an object without one could
    // never be named by a script, so never released, and would be kept for
    // the pool's life.
    const int count = std::min(capacity - have, mManager.freeCount());
    if (count <= 0)
        return;
    std::vector<int> ids = mManager.reserve(count, this);
    mIds.insert(mIds.end(), ids.begin(), ids.end());
}

void ObjPool::makeUpTo(int index)
{
    while (made() <= index && made() < capacity()) {
        const int have = made();
        const int count = std::min(kBlock, capacity() - have);
        // The list grows by half, never by just this block: an exact reserve
        // per block copied the whole list every 1,024 objects.
        const size_t need = static_cast<size_t>(have + count);
        if (mItems.capacity() < need)
            mItems.reserve(
                std::min(std::max(need, mItems.capacity() + mItems.capacity() / 2), static_cast<size_t>(capacity())));
        // The block is kept before any object holds an id, so an id never
        // outlives its object whatever fails on the way (a push that cannot
        // grow the list leaves the block with its owner here).
        std::unique_ptr<Obj[]> block(new Obj[static_cast<size_t>(count)]);
        Obj* chunk = block.get();
        mChunks.push_back(std::move(block));
        for (int i = 0; i < count; ++i) {
            Obj* obj = &chunk[i];
            obj->reset();
            obj->id = mIds[static_cast<size_t>(have + i)];
            mManager.fill(obj->id, obj);
            mItems.push_back(obj);
        }
    }
}

Obj* ObjPool::materialise(int id)
{
    // Ids come from the manager in ascending runs, one run per growth step.
    for (int index = made(); index < capacity(); ++index) {
        if (mIds[static_cast<size_t>(index)] == id) {
            makeUpTo(index);
            return mItems[static_cast<size_t>(index)];
        }
    }
    return nullptr;
}

Obj* ObjPool::at(int index)
{
    makeUpTo(index);
    return mItems[static_cast<size_t>(index)];
}

Obj* ObjPool::take()
{
    if (mInUse >= capacity())
        grow(capacity() + std::max(capacity() / 2, 1));
    if (mInUse >= capacity())
        return nullptr;
    makeUpTo(mInUse);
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
