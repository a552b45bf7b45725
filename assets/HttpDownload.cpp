#include "assets/HttpDownload.h"

#include "assets/AssetBytesTable.h"
#include "assets/HttpTransferLoader.h"
#include "core/QXUtils.h"

#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

std::atomic<size_t> HttpDownload::sHeldBytes{0};

HttpDownload::HttpDownload() : HttpDownload(HttpTransferLoader::shared()) {}

HttpDownload::HttpDownload(HttpTransferLoader& loader) : mLoader(&loader)
{
    mWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HttpDownload::~HttpDownload()
{
    cancel();
    if (mWorker.joinable())
        mWorker.join();
    if (mWakeFd >= 0)
        close(mWakeFd);
}

void HttpDownload::cancel()
{
    if (!mWorker.joinable())
        return;
    mCancel.store(true, std::memory_order_relaxed);
    if (mWakeFd >= 0) {
        const uint64_t one = 1;
        // Nonblocking: a counter already raised stays readable, which is all it is for.
        [[maybe_unused]] ssize_t written = write(mWakeFd, &one, sizeof one);
    }
}

void HttpDownload::start(const std::string& url, const Settings& settings)
{
    if (mWorker.joinable()) {
        cancel();
        mWorker.join();
    }
    // A cancel of the last transfer left the descriptor readable.
    if (mWakeFd >= 0) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t drained = read(mWakeFd, &count, sizeof count);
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
    // Both callbacks run on the download's thread, called from the transfer
    // library: an exception must not leave them. Memory that cannot be had
    // ends the transfer as a failed attempt.
    auto* d = static_cast<HttpDownload*>(self);
    try {
        return d->headerLine(data, n);
    } catch (const std::bad_alloc&) {
        d->mOutOfMemory = true;
        return 0;
    }
}

size_t HttpDownload::onBody(void* self, long status, const char* data, size_t n)
{
    auto* d = static_cast<HttpDownload*>(self);
    try {
        return d->bodyBytes(status, data, n);
    } catch (const std::bad_alloc&) {
        d->mOutOfMemory = true;
        return 0;
    }
}

size_t HttpDownload::headerLine(const char* data, size_t n)
{
    HttpDownload* d = this;
    // Each response (a redirect's too) starts with its status line.
    static const char kStatus[] = "HTTP/";
    if (n > sizeof kStatus - 1 && std::strncmp(data, kStatus, sizeof kStatus - 1) == 0) {
        const char* space = static_cast<const char*>(std::memchr(data, ' ', n));
        d->mHeaderStatus = space ? std::strtol(space + 1, nullptr, 10) : 0;
        // The codings and the length belong to the response they came with.
        d->mDecoder.reset();
        d->mAnnounced = kNoLength;
        d->mInTrailer = false;
        d->mReceived = 0;
        if (d->mHeaderStatus == 206) {
            d->mFailure = "the answer is a part of the file (206)";
            return 0;
        }
        return n;
    }
    // A trailer comes after the body it follows was read: its fields may
    // not change how that body is read (its codings, its length), so they
    // are passed over, as the protocol says.
    if (d->mInTrailer)
        return n;
    if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
        d->mInTrailer = true;
        return n;
    }
    const bool success = isWholeFileStatus(d->mHeaderStatus);
    // The engine undoes the codings itself, so that a compressed stream cut
    // short is seen; one it does not know fails the transfer.
    static const char kEncoding[] = "content-encoding:";
    if (success && n > sizeof kEncoding - 1 && strncasecmp(data, kEncoding, sizeof kEncoding - 1) == 0) {
        std::string value(data + sizeof kEncoding - 1, n - (sizeof kEncoding - 1));
        if (!d->mDecoder.addCodings(value)) {
            d->mFailure = "the content encoding is not supported:" + value.substr(0, 64);
            while (!d->mFailure.empty() && std::isspace(static_cast<unsigned char>(d->mFailure.back())))
                d->mFailure.pop_back();
            return 0;
        }
        return n;
    }
    // A 2xx length is checked against the bound before any byte comes, and
    // reserves room only up to a small hint: a server that announces much
    // and sends nothing must not hold the address space of a full body.
    // The body may still be shorter (the transfer reports that), come
    // without a length (chunked) or inflate past it (content encoding).
    static const char kLength[] = "content-length:";
    if (success && n > sizeof kLength - 1 && strncasecmp(data, kLength, sizeof kLength - 1) == 0) {
        // Digits only, with white space around them: anything else is a
        // length that cannot be trusted, and so is a second one that differs.
        std::string value(data + sizeof kLength - 1, n - (sizeof kLength - 1));
        size_t begin = value.find_first_not_of(" \t");
        size_t end = value.find_last_not_of(" \t\r\n");
        bool digits = begin != std::string::npos && end != std::string::npos && end >= begin;
        for (size_t i = begin; digits && i <= end; ++i)
            digits = std::isdigit(static_cast<unsigned char>(value[i])) != 0;
        if (!digits) {
            d->mFailure = "the announced length is not a number";
            return 0;
        }
        errno = 0;
        unsigned long long announced = std::strtoull(value.c_str() + begin, nullptr, 10);
        if (announced > 0)
            d->mOutcome.lengthAnnounced = true;
        if (errno == ERANGE || announced > d->mMaxBody) {
            d->mFailure = "the announced length passes " + std::to_string(d->mMaxBody) + " bytes";
            return 0;
        }
        if (d->mAnnounced != kNoLength && d->mAnnounced != announced) {
            d->mFailure = "the announced lengths differ";
            return 0;
        }
        d->mAnnounced = announced;
        if (!d->reserveBody(std::min<size_t>(size_t(announced), kReserveHint)))
            return 0;
    }
    return n;
}

size_t HttpDownload::bodyBytes(long status, const char* data, size_t n)
{
    HttpDownload* d = this;
    if (d->cancelled()) {
        d->mFailure = "cancelled";
        return 0;
    }
    // Error pages never reach here (the module fails on them) and a followed
    // redirect's body is skipped; any other body that is not the whole file
    // is refused, never kept.
    if (!isWholeFileStatus(status))
        return 0;
    d->mOutcome.bodyStarted = true;
    d->mReceived += n;
    if (!d->mDecoder.active())
        return d->keep(reinterpret_cast<const uint8_t*>(data), n) ? n : 0;
    bool kept = d->mDecoder.feed(
        reinterpret_cast<const uint8_t*>(data), n,
        [d](const uint8_t* block, size_t size) { return d->keep(block, size); },
        [d](uint64_t inflated) { return d->mayInflate(inflated); });
    if (!kept && d->mFailure.empty() && !d->mOutOfMemory)
        d->mFailure = "the compressed body is damaged";
    return kept ? n : 0;
}

bool HttpDownload::keep(const uint8_t* data, size_t n)
{
    // Decoded bytes come here a block at a time: this bounds what a
    // compressed body inflates to before it is kept.
    if (n > mMaxBody - mOutcome.body.size()) {
        mFailure = "the body passes " + std::to_string(mMaxBody) + " bytes";
        return false;
    }
    if (!reserveBody(mOutcome.body.size() + n))
        return false;
    // reserveBody made the room, so the insert does not allocate.
    mOutcome.body.insert(mOutcome.body.end(), data, data + n);
    return true;
}

bool HttpDownload::mayInflate(uint64_t inflated)
{
    // Inflating the bytes one transfer-library call hands over may take
    // long (a block of a bomb is megabytes): a cancel is seen here.
    if (cancelled()) {
        mFailure = "cancelled";
        return false;
    }
    const uint64_t ratio = std::max<uint64_t>(mInflateRatio, 1);
    const uint64_t most = UINT64_MAX;
    const uint64_t allowed =
        mReceived > (most - mInflateAllowance) / ratio ? most : mReceived * ratio + mInflateAllowance;
    if (inflated > allowed) {
        mFailure = "the codings inflate past " + std::to_string(mInflateRatio) + " bytes per byte received, plus " +
                   std::to_string(mInflateAllowance);
        return false;
    }
    return true;
}

bool HttpDownload::reserveBody(size_t needed)
{
    std::vector<uint8_t>& body = mOutcome.body;
    if (needed <= body.capacity())
        return true;
    // Doubling, but never past the bound: the peak while growing stays
    // within one and a half bodies of the largest size allowed.
    const size_t kFloor = size_t(64) << 10;
    size_t want = std::max(needed, std::min(std::max(body.capacity() * 2, kFloor), mMaxBody));
    size_t more = want - mCounted;
    const size_t held = sHeldBytes.fetch_add(more, std::memory_order_relaxed) + more;
    if (held > mMaxHeld) {
        sHeldBytes.fetch_sub(more, std::memory_order_relaxed);
        mFailure = "the downloads in progress would hold more than " + std::to_string(mMaxHeld) + " bytes";
        return false;
    }
    // The kept files are read as they are now: a file kept a moment later
    // is checked against this body's room by the queue's own bound.
    if (uint64_t(held) + AssetBytesTable::allTablesBytes() > mMaxDecoded) {
        sHeldBytes.fetch_sub(more, std::memory_order_relaxed);
        mFailure = "the files held decoded would pass " + std::to_string(mMaxDecoded) + " bytes";
        mOutcome.refused = true;
        return false;
    }
    try {
        body.reserve(want);
    } catch (const std::bad_alloc&) {
        sHeldBytes.fetch_sub(more, std::memory_order_relaxed);
        mOutOfMemory = true;
        return false;
    }
    mCounted = want;
    return true;
}

int HttpDownload::onCancelled(void* self)
{
    return static_cast<HttpDownload*>(self)->mCancel.load(std::memory_order_relaxed) ? 1 : 0;
}

void HttpDownload::run(std::string url, Settings settings)
{
    mMaxBody = settings.maxBodyBytes;
    mMaxHeld = settings.maxHeldBytes;
    mMaxDecoded = settings.maxDecodedBytes;
    mInflateRatio = settings.inflateRatio;
    mInflateAllowance = settings.inflateAllowance;
    mOutOfMemory = false;
    mFailure.clear();
    mDecoder.reset();
    mAnnounced = kNoLength;
    mHeaderStatus = 0;
    mInTrailer = false;
    mReceived = 0;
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
    request.wakeFd = mWakeFd;
    QXHttpTransferResult result{};
    api->perform(&request, &result);
    result.error[sizeof result.error - 1] = '\0';
    const long status = result.status;

    mOutcome.status = status;
    mOutcome.received = mReceived;
    // The transfer library ends a body where the transfer ends: a compressed
    // stream must have ended too, check value and all.
    if (result.completed && mDecoder.active() && !mDecoder.complete() && mFailure.empty())
        mFailure = "the compressed body ends early";
    mOutcome.ok = result.completed && mFailure.empty() && isWholeFileStatus(status) && !mOutcome.body.empty();
    if (mOutOfMemory)
        mOutcome.error = "out of memory";
    else if (!mFailure.empty())
        mOutcome.error = mFailure;
    else if (!result.completed)
        mOutcome.error = result.error[0] ? result.error : "transfer failed";
    else if (!mOutcome.ok)
        mOutcome.error = mOutcome.body.empty() ? "empty body" : "HTTP status " + std::to_string(status);
    if (!mOutcome.ok) {
        mOutcome.body.clear();
        mOutcome.body.shrink_to_fit();
    }
    // A whole body is handed over and freed by the owner once built: it
    // stops counting here, a moment early.
    sHeldBytes.fetch_sub(mCounted, std::memory_order_relaxed);
    mCounted = 0;
    mFinished.store(true, std::memory_order_release);
}
