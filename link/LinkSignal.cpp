#include "link/LinkSignal.h"

#include <algorithm>
#include <thread>

namespace {

// Long enough to catch the next packet of a burst, short enough that an
// idle thread costs nothing noticeable.
constexpr std::chrono::microseconds kSpin{50};

}  // namespace

bool LinkSignal::waitUntil(const std::function<bool()>& ready, Clock::duration most)
{
    const Clock::time_point start = Clock::now();
    const Clock::time_point spinEnd = start + std::min<Clock::duration>(kSpin, most);
    while (Clock::now() < spinEnd) {
        if (ready())
            return true;
        std::this_thread::yield();
    }
    const Clock::time_point deadline = start + most;
    std::unique_lock<std::mutex> lock(mLock);
    bool done = false;
    for (;;) {
        // Every access to the flag is a read-modify-write, so they are all
        // ordered one after another: a notify either sees this store (and
        // wakes us) or came first, and then its ring change is visible to
        // the check below.
        mAsleep.exchange(true, std::memory_order_acq_rel);
        done = ready();
        if (done || mWake.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    if (!done)
        done = ready();
    mAsleep.exchange(false, std::memory_order_acq_rel);
    return done;
}

void LinkSignal::notify()
{
    if (!mAsleep.exchange(false, std::memory_order_acq_rel))
        return;
    // Taking the lock waits out a waiter between its check and its sleep.
    {
        std::lock_guard<std::mutex> lock(mLock);
    }
    mWake.notify_one();
}
