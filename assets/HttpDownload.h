#pragma once

#include "assets/HttpBodyDecoder.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class HttpTransferLoader;

// One HTTP GET on a worker thread of its own. The worker writes only into
// this object and raises `finished` last (release); the owner reads the body
// only after seeing it (acquire). Destroying the object cancels the transfer
// and joins the worker, so nothing is written after the owner is gone.
// cancel() only asks: it wakes the worker's wait on the server at once, so
// an owner of many downloads cancels them all first and joins them after,
// and the time to end is that of one, whatever the number.
// The transfer itself is done by the HTTP module (libcurl), loaded by the
// first download; without it every download fails with the reason.
class HttpDownload {
public:
    struct Settings {
        long connectTimeoutMs = 10000;
        long totalTimeoutMs = 10000;
        // What one response may hold, after content decoding.
        size_t maxBodyBytes = size_t(256) << 20;
        // What all running transfers may hold together (their bodies'
        // reserved room); a transfer that would pass it fails.
        size_t maxHeldBytes = size_t(512) << 20;
        // What the running bodies and the files the asset queues keep
        // (AssetBytesTable) may hold together, decoded: one total, so that
        // bodies on their way never add to a queue that is full. A transfer
        // that would pass it is refused (Outcome::refused).
        uint64_t maxDecodedBytes = uint64_t(2) << 30;
        // What the content codings may make of the bytes that came: every
        // layer together inflates at most inflateRatio bytes per byte
        // received, plus inflateAllowance, checked as they come. Text and
        // documents compress a few times, a bomb a thousand times.
        size_t inflateRatio = 64;
        size_t inflateAllowance = size_t(1) << 20;
    };

    // Room a Content-Length reserves before its bytes come.
    static constexpr size_t kReserveHint = size_t(1) << 20;

    // Bytes the running transfers' bodies hold now (tests read it).
    static size_t heldBytes() { return sHeldBytes.load(std::memory_order_relaxed); }

    struct Outcome {
        bool ok = false;           // transfer completed, 2xx status, body complete and non-empty
        bool bodyStarted = false;  // a 2xx response began delivering its body
        // A 2xx response announced a body of at least one byte (whether or
        // not any of it came).
        bool lengthAnnounced = false;
        // Refused by a total of what is held (maxDecodedBytes): another
        // attempt now would be refused the same way.
        bool refused = false;
        long status = 0;
        // Bytes of the delivered response as they came, codings in place:
        // what the body was inflated from.
        uint64_t received = 0;
        std::string error;
        std::vector<uint8_t> body;
    };

    HttpDownload();
    // Downloads through the module of the loader given, which outlives this.
    explicit HttpDownload(HttpTransferLoader& loader);
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    // Starts the worker (a transfer still running is cancelled first).
    void start(const std::string& url, const Settings& settings);

    // Asks a running transfer to stop at once, without waiting for it; the
    // outcome is a failure. Safe to call when nothing runs. Seen while the
    // worker waits on the server and at every step of taking in or
    // inflating a body, so the join after it is short.
    void cancel();

    // The statuses whose body is the file asked for: 2xx, but not 206 (the
    // engine never asks for a range, so a part is never the file).
    static bool isWholeFileStatus(long status) { return status >= 200 && status < 300 && status != 206; }

    bool running() const { return mWorker.joinable(); }
    bool finished() const { return mFinished.load(std::memory_order_acquire); }

    // Joins the finished worker and hands over the outcome.
    Outcome take();

private:
    void run(std::string url, Settings settings);
    static size_t onHeader(void* self, const char* data, size_t size);
    static size_t onBody(void* self, long status, const char* data, size_t size);
    static int onCancelled(void* self);
    size_t headerLine(const char* data, size_t n);
    size_t bodyBytes(long status, const char* data, size_t n);
    // Grows the body's room to hold needed bytes within the bounds (worker only).
    bool reserveBody(size_t needed);
    // Appends decoded body bytes within the bounds (worker only).
    bool keep(const uint8_t* data, size_t n);
    // Whether inflating may go on, with what the codings made so far (worker only).
    bool mayInflate(uint64_t inflated);
    bool cancelled() const { return mCancel.load(std::memory_order_relaxed); }

    static constexpr unsigned long long kNoLength = ~0ull;

    static std::atomic<size_t> sHeldBytes;

    std::thread mWorker;
    std::atomic<bool> mFinished{false};
    std::atomic<bool> mCancel{false};
    // Readable once cancel() ran (an eventfd; -1 if none could be had,
    // when a cancel waits for the transfer's next progress call).
    int mWakeFd = -1;
    Outcome mOutcome;
    size_t mMaxBody = 0;
    // The status of the response whose header lines are arriving (worker only).
    long mHeaderStatus = 0;
    // The response's header section has ended: lines now are its trailer
    // (worker only).
    bool mInTrailer = false;
    // Body bytes of the current response as they came, codings in place
    // (worker only).
    uint64_t mReceived = 0;
    size_t mInflateRatio = 0;
    size_t mInflateAllowance = 0;
    // Set when the body outgrew the memory (worker only).
    bool mOutOfMemory = false;
    size_t mMaxHeld = 0;
    uint64_t mMaxDecoded = 0;
    // Room this transfer counts in sHeldBytes (worker only).
    size_t mCounted = 0;
    // Which bound ended the transfer (worker only).
    std::string mFailure;
    // The current response's content codings and announced length (worker only).
    HttpBodyDecoder mDecoder;
    unsigned long long mAnnounced = kNoLength;
    HttpTransferLoader* mLoader;
};
