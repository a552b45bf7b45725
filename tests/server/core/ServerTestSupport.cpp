#include "ServerTestSupport.h"

#include <thread>

#include <gtest/gtest.h>

CapturedStream::CapturedStream(std::string path) : mPath(std::move(path)), mFile(std::fopen(mPath.c_str(), "a+"))
{
    if (!mFile)
        ADD_FAILURE() << "cannot open " << mPath;
}

CapturedStream::~CapturedStream()
{
    if (mFile)
        std::fclose(mFile);
}

std::string CapturedStream::text() const
{
    // fflush takes the stream's own lock, so it is safe beside a writer.
    std::fflush(mFile);
    return readFile(mPath);
}

bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ManualClock::sleepMillis(int ms)
{
    mNow.fetch_add(static_cast<int64_t>(ms) * 1000, std::memory_order_acq_rel);
    // Real time must pass too, or the loop would starve the threads it
    // talks to.
    std::this_thread::sleep_for(std::chrono::microseconds(20));
}
