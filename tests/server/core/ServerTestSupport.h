#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "server/core/ServerClock.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"

// A stream the server writes while the test reads it: opened for appending,
// so every write lands at the end whatever the reader does.
class CapturedStream {
public:
    explicit CapturedStream(std::string path);
    ~CapturedStream();
    FILE* file() const { return mFile; }
    // Everything written so far.
    std::string text() const;

private:
    std::string mPath;
    FILE* mFile;
};
// Polls until the predicate holds; false on time-out.
bool waitFor(const std::function<bool()>& predicate,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// A clock that only moves when the loop sleeps: each sleep of n ms adds
// exactly n ms, so timer firings land on fixed loop turns.
class ManualClock : public ServerClock {
public:
    explicit ManualClock(int64_t startMicros = 1000000) : mNow(startMicros) {}
    int64_t nowMicros() override { return mNow.load(std::memory_order_acquire); }
    void sleepMillis(int ms) override;
    // Idle waits pass at once: the loop is never woken early.
    void idleMillis(int ms, ServerSignals&) override { sleepMillis(ms); }
    int64_t nowMillis() const { return mNow.load(std::memory_order_acquire) / 1000; }

private:
    std::atomic<int64_t> mNow;
};
