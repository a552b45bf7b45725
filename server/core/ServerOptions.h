#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/EngineModules.h"
#include "server/core/LogThread.h"

class ServerClock;

// How one server run is wired to its surroundings. The defaults are the
// program's: standard input and output, the steady clock, the calendar time.
struct ServerOptions {
    ServerClock* clock = nullptr;
    int consoleFd = 0;
    FILE* out = nullptr;
    FILE* err = nullptr;
    // The console's code page for _convert and printed error texts; empty
    // means a UTF-8 console (no conversion).
    std::string ansiCodePage;
    LogThread::CalendarClock calendar;
    // The movement and AI steps of the scenes, called by their timers.
    std::function<void(int64_t elapsedMicros)> moveStep;
    std::function<void()> aiStep;
    // The script functions other server libraries add to the server's state
    // (the document store, the link, the world), opened after the server's
    // own globals.
    std::vector<EngineModules::ScriptPackage> scriptPackages;
};
