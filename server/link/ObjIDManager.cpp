#include "server/link/ObjIDManager.h"

#include <algorithm>
#include <cstddef>

#include "server/link/Obj.h"

int ObjIDManager::takeId()
{
    if (!mFreed.empty()) {
        const int id = *mFreed.begin();
        mFreed.erase(mFreed.begin());
        return id;
    }
    if (mNext >= kCapacity)
        return -1;
    mObjects.push_back(nullptr);
    mReservers.push_back(nullptr);
    return mNext++;
}

int ObjIDManager::take(Obj* obj)
{
    const int id = takeId();
    if (id >= 0)
        mObjects[static_cast<std::size_t>(id)] = obj;
    return id;
}

std::vector<int> ObjIDManager::reserve(int count, Reserver* reserver)
{
    std::vector<int> ids;
    if (count <= 0)
        return ids;
    ids.reserve(static_cast<std::size_t>(count));
    // The given-back ids first, lowest first, as takes would hand them out.
    while (static_cast<int>(ids.size()) < count && !mFreed.empty()) {
        const int id = takeId();
        mReservers[static_cast<std::size_t>(id)] = reserver;
        ids.push_back(id);
    }
    // Then a run of never-used ids, in one step.
    const int run = std::min(count - static_cast<int>(ids.size()), kCapacity - mNext);
    mObjects.resize(mObjects.size() + static_cast<std::size_t>(run), nullptr);
    mReservers.resize(mReservers.size() + static_cast<std::size_t>(run), reserver);
    for (int i = 0; i < run; ++i)
        ids.push_back(mNext++);
    ids.resize(static_cast<std::size_t>(count), -1);
    return ids;
}

void ObjIDManager::fill(int id, Obj* obj)
{
    if (id < 0 || id >= mNext || !mReservers[static_cast<std::size_t>(id)])
        return;
    mReservers[static_cast<std::size_t>(id)] = nullptr;
    mObjects[static_cast<std::size_t>(id)] = obj;
}

void ObjIDManager::release(int id)
{
    if (id < 0 || id >= mNext)
        return;
    const std::size_t at = static_cast<std::size_t>(id);
    if (!mObjects[at] && !mReservers[at])
        return;
    mObjects[at] = nullptr;
    mReservers[at] = nullptr;
    if (id != mNext - 1) {
        mFreed.insert(id);
        return;
    }
    // The top id (a pool giving its ids back last to first): the never-used
    // part grows down instead, with any given-back ids it reaches, so a
    // large release costs no set entries.
    do {
        --mNext;
        mObjects.pop_back();
        mReservers.pop_back();
        auto last = mFreed.end();
        if (mFreed.empty() || *--last != mNext - 1)
            break;
        mFreed.erase(last);
    } while (mNext > 0);
}

Obj* ObjIDManager::lookup(int id)
{
    if (id < 0 || id >= mNext)
        return nullptr;
    const std::size_t at = static_cast<std::size_t>(id);
    Obj* obj = mObjects[at];
    if (!obj && mReservers[at])
        obj = mReservers[at]->materialise(id);
    return obj && !obj->zoneSentinel ? obj : nullptr;
}
