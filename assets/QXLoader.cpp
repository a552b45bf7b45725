/*
 * Wraps the events a loader sends so that a listener may release or delete the loader
 * mid-dispatch. A counter marks dispatches in progress; a release during one only sets a flag,
 * which the outermost dispatch acts on.
 */
#include "assets/QXLoader.h"

#include "core/QXWeakRef.h"

void QXLoader::release()
{
    if (mDispatching > 0) {
        mReleased = true;
        return;
    }
    delete this;
}

bool QXLoader::dispatchAndCheck(QXEvent& event)
{
    QXWeakRef<QXLoader> alive(this);
    ++mDispatching;
    dispatch(&event);
    // A deleted loader's counter is freed memory, so return before lowering it.
    if (!alive.get())
        return false;
    --mDispatching;
    return true;
}

bool QXLoader::dispatchComplete(std::unique_ptr<QXByteArray> bytes, uint64_t beyondRatio)
{
    bytes->setPosition(0);
    mDelivering = std::move(bytes);
    mDeliveredBeyondRatio = beyondRatio;
    QXEvent event(this, QXEvent::COMPLETE);
    event.data = mDelivering.get();
    if (!dispatchAndCheck(event))
        return false;
    mDelivering.reset();
    mDeliveredBeyondRatio = 0;
    // A dispatch nested in another leaves the count at 1, so the outer one does the deleting.
    if (mReleased && mDispatching == 0) {
        delete this;
        return false;
    }
    return true;
}

bool QXLoader::dispatchError(const std::string& url)
{
    // The listener may start the next load, which rewrites the loader's URL:
    // hand it a copy that lives through the dispatch.
    std::string copy = url;
    QXEvent event(this, QXEvent::IO_ERROR);
    event.data = &copy;
    if (!dispatchAndCheck(event))
        return false;
    if (mReleased && mDispatching == 0) {
        delete this;
        return false;
    }
    return true;
}
