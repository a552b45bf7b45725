#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// How one link thread sleeps until the other end of its ring has done
// something (published an entry, or given a slot back), instead of polling.
//
// The waiter first spins for a few microseconds (a burst's next packet is
// usually that close), then marks itself asleep, checks again and blocks.
// The other end calls notify() after each change it publishes: one atomic
// exchange while nobody sleeps, the lock and a wake only for a sleeper. The
// asleep flag is only ever read-modified-written, so the waiter's mark and
// the notifier's exchange are ordered: either the notifier sees the mark, or
// the waiter's check sees what the notifier published before it. The wait
// is also bounded, so a thread checks its stop conditions at least that
// often.
//
// One waiting thread per signal; any number of notifying threads.
class LinkSignal {
public:
    using Clock = std::chrono::steady_clock;

    // Returns once ready() holds or after at most `most`; answers ready().
    // ready() is called under the signal's lock and must not notify it.
    bool waitUntil(const std::function<bool()>& ready, Clock::duration most);

    void notify();

private:
    std::mutex mLock;
    std::condition_variable mWake;
    std::atomic<bool> mAsleep{false};
};
