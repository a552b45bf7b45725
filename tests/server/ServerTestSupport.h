#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "server/ServerClock.h"

// A fresh folder that is the current directory for the life of the object:
// the server writes db/ and log/ under the current directory.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    const std::string& path() const { return mPath; }
    // path() with a trailing '/'.
    std::string folder() const { return mPath + "/"; }

private:
    std::string mPath;
    std::string mPrevious;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);
// Everything written to a tmpfile() stream so far.
std::string readStream(FILE* stream);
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
    int64_t nowMillis() const { return mNow.load(std::memory_order_acquire) / 1000; }

private:
    std::atomic<int64_t> mNow;
};
