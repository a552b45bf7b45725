#pragma once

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
// The transfer itself is done by the HTTP module (libcurl), loaded by the
// first download; without it every download fails with the reason.
class HttpDownload {
public:
    struct Settings {
        long connectTimeoutMs = 10000;
        long totalTimeoutMs = 10000;
        size_t maxBodyBytes = size_t(256) << 20;
    };

    struct Outcome {
        bool ok = false;           // transfer completed, 2xx status, body complete and non-empty
        bool bodyStarted = false;  // a 2xx response began delivering its body
        // A 2xx response announced a body of at least one byte (whether or
        // not any of it came).
        bool lengthAnnounced = false;
        long status = 0;
        std::string error;
        std::vector<uint8_t> body;
    };

    HttpDownload();
    // Downloads through the module of the loader given, which outlives this.
    explicit HttpDownload(HttpTransferLoader& loader) : mLoader(&loader) {}
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    // Starts the worker (a transfer still running is cancelled first).
    void start(const std::string& url, const Settings& settings);

    bool running() const { return mWorker.joinable(); }
    bool finished() const { return mFinished.load(std::memory_order_acquire); }

    // Joins the finished worker and hands over the outcome.
    Outcome take();

private:
    void run(std::string url, Settings settings);
    static size_t onHeader(void* self, const char* data, size_t size);
    static size_t onBody(void* self, long status, const char* data, size_t size);
    static int onCancelled(void* self);

    std::thread mWorker;
    std::atomic<bool> mFinished{false};
    std::atomic<bool> mCancel{false};
    Outcome mOutcome;
    size_t mMaxBody = 0;
    // The status of the response whose header lines are arriving (worker only).
    long mHeaderStatus = 0;
    // Set when the body outgrew the memory (worker only).
    bool mOutOfMemory = false;
    HttpTransferLoader* mLoader;
};
