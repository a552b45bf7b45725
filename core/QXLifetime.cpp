#include "core/QXLifetime.h"

#include <algorithm>
#include <utility>

#include "core/QXObject.h"

int QXLifetime::sDepth = 0;

std::vector<QXObject*>& QXLifetime::queue()
{
    // Never destroyed: objects freed during exit still look here.
    static auto* objects = new std::vector<QXObject*>();
    return *objects;
}

bool QXLifetime::letGo(QXObject* object)
{
    if (!object)
        return true;
    if (!object->mScriptDeletable)
        return false;
    if (object->mDying || object->mOrphaned || object->mOwnedByEngine)
        return true;
    if (QXObject* holder = object->holder()) {
        if (!holder->releaseHeld(object))
            return false;
        object->mHolder.reset();
    }
    if (object->heldCount() > 1) {
        // Holders keep counting on it: it stays until the last of them
        // releases it (QXObject::release).
        object->mOrphaned = true;
        return true;
    }
    free(object);
    return true;
}

void QXLifetime::free(QXObject* object)
{
    if (!object || object->mDeleteQueued)
        return;
    if (!insideCall()) {
        // Dead to scripts before its destructor runs: a destructor may still
        // tell listeners (a part it lets go of dispatches its dispose), and a
        // listener must find the object's script values deleted, not a
        // half-destroyed object behind them.
        object->mDying = true;
        QXObject::destroyObservers().notify(object);
        delete object;
        return;
    }
    markDead(object);
    object->mDeleteQueued = true;
    queue().push_back(object);
}

std::vector<std::function<void()>>& QXLifetime::laterQueue()
{
    static auto* frees = new std::vector<std::function<void()>>();
    return *frees;
}

void QXLifetime::later(std::function<void()> free)
{
    if (!free)
        return;
    if (!insideCall()) {
        free();
        return;
    }
    laterQueue().push_back(std::move(free));
}

void QXLifetime::markDead(QXObject* object)
{
    object->mDying = true;
    object->expireWeakRefs();
    QXObject::destroyObservers().notify(object);
    object->detachForDelete();
}

void QXLifetime::forget(QXObject* object)
{
    std::vector<QXObject*>& objects = queue();
    auto it = std::find(objects.begin(), objects.end(), object);
    if (it != objects.end())
        *it = nullptr;
    object->mDeleteQueued = false;
}

void QXLifetime::flush()
{
    if (insideCall())
        return;
    // A destructor may free further objects, which join the end of the list
    // and go in this same pass.
    std::vector<QXObject*>& objects = queue();
    std::vector<std::function<void()>>& frees = laterQueue();
    while (!objects.empty() || !frees.empty()) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            QXObject* object = objects[i];
            objects[i] = nullptr;
            if (!object)
                continue;
            object->mDeleteQueued = false;
            delete object;
        }
        objects.clear();
        // Taken out first: a free may queue another, which waits its turn.
        std::vector<std::function<void()>> now;
        now.swap(frees);
        for (std::function<void()>& free : now)
            free();
    }
}
