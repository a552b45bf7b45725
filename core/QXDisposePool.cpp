#include "core/QXDisposePool.h"

#include <algorithm>

#include "core/QXLifetime.h"
#include "core/QXObject.h"

QXDisposePool* QXDisposePool::instance()
{
    // A function-local static: its destructor is the exit-time drain, and it
    // runs before the type records (built earlier) are torn down.
    static QXDisposePool pool;
    return &pool;
}

QXDisposePool::~QXDisposePool()
{
    drain();
}

void QXDisposePool::add(QXObject* object)
{
    // Services and shared layers were never the pool's to free; an object
    // already deleted waits for its own free. The object's own mark says
    // whether it is queued: a search of the list for each of a tree's
    // objects made disposing the tree grow with the square of its size.
    if (!object || !object->isScriptDeletable() || object->isDying() || object->mInDisposePool)
        return;
    mObjects.push_back(object);
    object->mInDisposePool = true;
}

void QXDisposePool::forget(QXObject* object)
{
    if (!object || !object->mInDisposePool)
        return;
    object->mInDisposePool = false;
    // Most often one of the latest queued: searched from the end.
    auto it = std::find(mObjects.rbegin(), mObjects.rend(), object);
    if (it != mObjects.rend())
        *it = nullptr;  // deleteCurrent skips it; the indices stay valid mid-pass
}

bool QXDisposePool::contains(const QXObject* object) const
{
    // By address: asked about objects that may be gone already.
    return object && std::find(mObjects.begin(), mObjects.end(), object) != mObjects.end();
}

void QXDisposePool::deleteCurrent()
{
    // Entries are read afresh each step: a destructor may dispose further
    // objects, which join the end of the list and go in this same pass.
    // A processed entry is nulled before its deletion so that a new object at
    // the same address can be queued again.
    for (std::size_t i = 0; i < mObjects.size(); ++i) {
        QXObject* object = mObjects[i];
        mObjects[i] = nullptr;
        if (!object)
            continue;
        object->mInDisposePool = false;
        // The pool frees by the rule a script's delete follows: a piece its
        // holder cannot let go of stays with the holder, what an asset table
        // owns stays in it, and what engine holders still count on goes when
        // the last of them lets go.
        QXLifetime::letGo(object);
    }
    mObjects.clear();
}

void QXDisposePool::drain()
{
    deleteCurrent();
    std::vector<QXObject*>().swap(mObjects);
}
