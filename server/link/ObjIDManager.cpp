#include "server/link/ObjIDManager.h"

#include <cstddef>

#include "server/link/Obj.h"

int ObjIDManager::take(Obj* obj)
{
    int id;
    if (!mFreed.empty()) {
        id = *mFreed.begin();
        mFreed.erase(mFreed.begin());
    } else if (mNext < kCapacity) {
        id = mNext++;
        mObjects.push_back(nullptr);
    } else {
        return -1;
    }
    mObjects[static_cast<std::size_t>(id)] = obj;
    return id;
}

void ObjIDManager::release(int id)
{
    if (id < 0 || id >= mNext || !mObjects[static_cast<std::size_t>(id)])
        return;
    mObjects[static_cast<std::size_t>(id)] = nullptr;
    mFreed.insert(id);
}

Obj* ObjIDManager::lookup(int id) const
{
    if (id < 0 || id >= mNext)
        return nullptr;
    Obj* obj = mObjects[static_cast<std::size_t>(id)];
    return obj && !obj->zoneSentinel ? obj : nullptr;
}
