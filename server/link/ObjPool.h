#pragma once

#include <memory>
#include <vector>

#include "server/link/Obj.h"
#include "server/link/ObjIDManager.h"

// Every preallocated object: the ones in use are the first inUse() entries,
// each knowing its place there. Objects keep their ids for the pool's life.
// The ids of all capacity() objects are held from the start, in the order
// the objects are created; the objects themselves are made as they are
// first taken or looked up, a block at a time, so a server that never fills
// its pool does not pay for (or keep the memory of) all of it at start.
class ObjPool : private ObjIDManager::Reserver {
public:
    static constexpr int kInitialCapacity = 30000;
    // Objects made at once when more are needed.
    static constexpr int kBlock = 1024;

    ObjPool(ObjIDManager& ids, int capacity = kInitialCapacity);
    ~ObjPool();
    ObjPool(const ObjPool&) = delete;
    ObjPool& operator=(const ObjPool&) = delete;

    // The next free object, growing by half when all are in use (by fewer
    // when fewer ids are free); null when every object is in use and no id
    // is left to grow by.
    Obj* take();
    // Back to the free part: swapped with the last object in use. A place
    // outside the in-use part changes nothing.
    void release(int poolIndex);

    int inUse() const { return mInUse; }
    int capacity() const { return static_cast<int>(mIds.size()); }
    // How many of the objects have been made so far.
    int made() const { return static_cast<int>(mItems.size()); }
    // The object at a place (made if it was not yet).
    Obj* at(int index);

private:
    Obj* materialise(int id) override;
    // Ids for capacity objects in all, taken now.
    void grow(int capacity);
    // Makes the objects up to place index, a block at a time.
    void makeUpTo(int index);

    ObjIDManager& mManager;
    // The id of each object, in creation order.
    std::vector<int> mIds;
    // One block per step of making objects.
    std::vector<std::unique_ptr<Obj[]>> mChunks;
    std::vector<Obj*> mItems;
    int mInUse = 0;
};
