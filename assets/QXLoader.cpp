#include "assets/QXLoader.h"

void QXLoader::dispatchComplete(std::unique_ptr<QXByteArray> bytes)
{
    bytes->setPosition(0);
    mDelivering = std::move(bytes);
    QXEvent event(this, QXEvent::COMPLETE);
    event.data = mDelivering.get();
    dispatch(&event);
    mDelivering.reset();
}

void QXLoader::dispatchError(const std::string& url)
{
    // The listener may start the next load, which rewrites the loader's URL:
    // hand it a copy that lives through the dispatch.
    std::string copy = url;
    QXEvent event(this, QXEvent::IO_ERROR);
    event.data = &copy;
    dispatch(&event);
}
