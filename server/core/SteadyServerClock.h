/*
 * Server clock backed by the standard steady clock and thread sleep.
 */
#pragma once

#include "server/core/ServerClock.h"

class SteadyServerClock : public ServerClock {
public:
    int64_t nowMicros() override;
    void sleepMillis(int ms) override;
};
