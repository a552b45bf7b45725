#pragma once

#include "core/QXByteArray.h"
#include "core/QXEventDispatcher.h"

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

protected:
    void dispatchComplete(std::unique_ptr<QXByteArray> bytes);
    void dispatchError(const std::string& url);

private:
    std::unique_ptr<QXByteArray> mDelivering;
};
