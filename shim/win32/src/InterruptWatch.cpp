#include "InterruptWatch.h"

#include <atomic>
#include <csignal>

namespace {

// The signal can land on any thread (the server's, a download's): a
// lock-free atomic is both safe in a handler and a proper hand-over to the
// main thread that reads it.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

extern "C" void onInterrupt(int)
{
    gInterrupted.store(true, std::memory_order_relaxed);
}

}  // namespace

void InterruptWatch::install()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the second signal takes the default action.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    // Installed even where the parent left SIGINT ignored (a game started
    // in the background by a script): the game asked for is ended, not lost.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool InterruptWatch::take()
{
    return gInterrupted.exchange(false, std::memory_order_relaxed);
}
