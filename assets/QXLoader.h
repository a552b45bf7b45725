#pragma once

#include "core/QXByteArray.h"
#include "core/QXEventDispatcher.h"

#include <cstdint>
#include <memory>
#include <string>

// Fetches one file at a time into a QXByteArray and reports the result as an
// event: COMPLETE (data: the QXByteArray, resUrl = the URL as requested) or
// IO_ERROR (data: a pointer to the URL string). A COMPLETE listener may take
// the bytes with takeResult; bytes nobody took are freed after the dispatch.
class QXLoader : public QXEventDispatcher {
public:
    QXLoader() = default;

    // Starts one fetch. Cache hits and local files report before returning.
    virtual void load(const std::string& url, const std::string& baseUrl, int version) = 0;

    // Valid only inside a COMPLETE listener of this loader.
    std::unique_ptr<QXByteArray> takeResult() { return std::move(mDelivering); }
    // What the bytes being delivered made past the ratio a download may
    // inflate to per byte it received (0 when they were not inflated, or
    // stayed within it). Valid only inside a COMPLETE listener.
    uint64_t deliveredBeyondRatio() const { return mDeliveredBeyondRatio; }

    // How the asset queue lets a loader go: at once, or, when a listener
    // of this loader's own event asks (the queue disposed from a load
    // listener), once that dispatch has ended, so the dispatch never runs
    // on a freed loader.
    void release();

protected:
    // Both return false when the loader is gone after the dispatch (deleted
    // by a listener, or released during it and freed now): the caller must
    // not touch it any more.
    bool dispatchComplete(std::unique_ptr<QXByteArray> bytes, uint64_t beyondRatio = 0);
    bool dispatchError(const std::string& url);

private:
    // Dispatches event; false when the loader is gone afterwards.
    bool dispatchAndCheck(QXEvent& event);

    std::unique_ptr<QXByteArray> mDelivering;
    uint64_t mDeliveredBeyondRatio = 0;
    int mDispatching = 0;
    bool mReleased = false;
};
