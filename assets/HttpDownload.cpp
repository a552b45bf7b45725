#include "assets/HttpDownload.h"

#include "assets/HttpTransferLoader.h"
#include "core/QXUtils.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

HttpDownload::HttpDownload() : mLoader(&HttpTransferLoader::shared()) {}

HttpDownload::~HttpDownload()
{
    mCancel.store(true, std::memory_order_relaxed);
    if (mWorker.joinable())
        mWorker.join();
}

void HttpDownload::start(const std::string& url, const Settings& settings)
{
    if (mWorker.joinable()) {
        mCancel.store(true, std::memory_order_relaxed);
        mWorker.join();
    }
    mFinished.store(false, std::memory_order_relaxed);
    mCancel.store(false, std::memory_order_relaxed);
    mOutcome = Outcome();
    mWorker = std::thread(&HttpDownload::run, this, url, settings);
}

HttpDownload::Outcome HttpDownload::take()
{
    if (mWorker.joinable())
        mWorker.join();
    mFinished.store(false, std::memory_order_relaxed);
    return std::move(mOutcome);
}

size_t HttpDownload::onHeader(void* self, const char* data, size_t n)
{
    auto* d = static_cast<HttpDownload*>(self);
    // Each response (a redirect's too) starts with its status line.
    static const char kStatus[] = "HTTP/";
    if (n > sizeof kStatus - 1 && std::strncmp(data, kStatus, sizeof kStatus - 1) == 0) {
        const char* space = static_cast<const char*>(std::memchr(data, ' ', n));
        d->mHeaderStatus = space ? std::strtol(space + 1, nullptr, 10) : 0;
        return n;
    }
    // A usable Content-Length only reserves room; the body may still be
    // shorter (the transfer reports that) or come without one (chunked).
    static const char kLength[] = "content-length:";
    if (n > sizeof kLength - 1 && strncasecmp(data, kLength, sizeof kLength - 1) == 0) {
        std::string value(data + sizeof kLength - 1, n - (sizeof kLength - 1));
        char* end = nullptr;
        long long announced = std::strtoll(value.c_str(), &end, 10);
        if (end != value.c_str() && announced > 0 && d->mHeaderStatus >= 200 && d->mHeaderStatus < 300)
            d->mOutcome.lengthAnnounced = true;
        if (end != value.c_str() && announced > 0 && size_t(announced) <= d->mMaxBody) {
            // Only a hint: without the memory the body grows as it comes.
            try {
                d->mOutcome.body.reserve(size_t(announced));
            } catch (const std::bad_alloc&) {
            }
        }
    }
    return n;
}

size_t HttpDownload::onBody(void* self, long status, const char* data, size_t n)
{
    auto* d = static_cast<HttpDownload*>(self);
    // Error pages never reach here (the module fails on them) and a followed
    // redirect's body is skipped; any other non-2xx body is refused, never kept.
    if (status < 200 || status >= 300)
        return 0;
    d->mOutcome.bodyStarted = true;
    if (d->mOutcome.body.size() + n > d->mMaxBody)
        return 0;
    // This runs on the download's thread, called from the transfer library:
    // an exception must not leave it. A body the memory cannot hold ends the
    // transfer as a failed attempt.
    try {
        d->mOutcome.body.insert(d->mOutcome.body.end(), data, data + n);
    } catch (const std::bad_alloc&) {
        d->mOutOfMemory = true;
        return 0;
    }
    return n;
}

int HttpDownload::onCancelled(void* self)
{
    return static_cast<HttpDownload*>(self)->mCancel.load(std::memory_order_relaxed) ? 1 : 0;
}

void HttpDownload::run(std::string url, Settings settings)
{
    mMaxBody = settings.maxBodyBytes;
    mOutOfMemory = false;
    mHeaderStatus = 0;
    // Loaded here, on the worker: the first download's loading and
    // relocation of libcurl and its libraries never stalls a frame.
    const QXHttpTransferApi* api = mLoader->api();
    if (!api) {
        mOutcome.error = "HTTP downloads are unavailable (" + mLoader->why() + ")";
        mFinished.store(true, std::memory_order_release);
        return;
    }
    std::string encoded = QXUtils::encodeURI(url);
    QXHttpTransferRequest request{};
    request.url = encoded.c_str();
    request.connectTimeoutMs = settings.connectTimeoutMs;
    request.totalTimeoutMs = settings.totalTimeoutMs;
    request.context = this;
    request.header = &HttpDownload::onHeader;
    request.body = &HttpDownload::onBody;
    request.cancelled = &HttpDownload::onCancelled;
    QXHttpTransferResult result{};
    api->perform(&request, &result);
    result.error[sizeof result.error - 1] = '\0';
    const long status = result.status;

    mOutcome.status = status;
    mOutcome.ok = result.completed && status >= 200 && status < 300 && !mOutcome.body.empty();
    if (mOutOfMemory)
        mOutcome.error = "out of memory";
    else if (!result.completed)
        mOutcome.error = result.error[0] ? result.error : "transfer failed";
    else if (!mOutcome.ok)
        mOutcome.error = mOutcome.body.empty() ? "empty body" : "HTTP status " + std::to_string(status);
    if (!mOutcome.ok) {
        mOutcome.body.clear();
        mOutcome.body.shrink_to_fit();
    }
    mFinished.store(true, std::memory_order_release);
}
