/*
 * Implements the server clock on the standard steady clock, with a plain sleep and an idle wait
 * that a wake can cut short.
 */
#include "server/core/SteadyServerClock.h"

#include "server/core/ServerSignals.h"

#include <chrono>
#include <thread>

int64_t SteadyServerClock::nowMicros()
{
    using namespace std::chrono;
    // Counts from the clock's own epoch, so only differences between readings mean anything.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyServerClock::sleepMillis(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ServerClock& ServerClock::steady()
{
    // Stateless, so one shared instance serves every server run.
    static SteadyServerClock clock;
    return clock;
}

void ServerClock::idleMillis(int ms, ServerSignals& signals)
{
    signals.waitForWake(std::chrono::milliseconds(ms));
}
