#pragma once

#include <memory>
#include <vector>

#include "server/link/Obj.h"

class ObjIDManager;

// Every preallocated object: the ones in use are the first inUse() entries,
// each knowing its place there. Objects keep their ids for the pool's life.
class ObjPool {
public:
    static constexpr int kInitialCapacity = 30000;

    ObjPool(ObjIDManager& ids, int capacity = kInitialCapacity);
    ~ObjPool();
    ObjPool(const ObjPool&) = delete;
    ObjPool& operator=(const ObjPool&) = delete;

    // The next free object, growing by half when all are in use.
    Obj* take();
    // Back to the free part: swapped with the last object in use. A place
    // outside the in-use part changes nothing.
    void release(int poolIndex);

    int inUse() const { return mInUse; }
    int capacity() const { return static_cast<int>(mItems.size()); }
    Obj* at(int index) const { return mItems[static_cast<size_t>(index)]; }

private:
    void grow(int capacity);

    ObjIDManager& mIds;
    // One block per growth step: the first holds the initial objects.
    std::vector<std::unique_ptr<Obj[]>> mChunks;
    std::vector<Obj*> mItems;
    int mInUse = 0;
};
