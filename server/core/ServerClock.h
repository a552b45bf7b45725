#pragma once

#include <cstdint>

class ServerSignals;

// The server's time source. Timers and the server clock read a monotonic
// count, so a step of the wall clock neither stalls nor floods the ticks.
// Tests inject their own clock to drive the loop turn by turn.
class ServerClock {
public:
    virtual ~ServerClock() = default;
    // Microseconds on a monotonic scale with an arbitrary origin.
    virtual int64_t nowMicros() = 0;
    virtual void sleepMillis(int ms) = 0;
    // An idle wait of up to ms that a wake of signals cuts short.
    virtual void idleMillis(int ms, ServerSignals& signals);

    static ServerClock& steady();
};
