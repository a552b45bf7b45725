/*
 * Drives the server turn by turn on the calling thread until a stop, restart or quit ends the
 * loop. A turn waits, checks memory, reads the request flags, saves if needed, runs at most one
 * console command, then does the registered turn steps, a requested hot update and one of three
 * timers. Script functions go through the server's protected call, so a Lua error is reported and
 * the loop goes on. The chosen exit stays in mExit for the caller to read once run() has returned.
 */
#include "server/core/LogicThread.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <string>

#include <lua.hpp>

#include "core/LuaScriptLoader.h"
#include "server/core/LogThread.h"
#include "server/core/ServerClock.h"
#include "server/core/ServerScriptUtils.h"
#include "server/core/ServerSignals.h"

LogicThread::LogicThread(Server& server) : mServer(server) {}

void LogicThread::reportSignalError(const char* banner, const std::string& error)
{
    std::fprintf(mServer.err(), "%s", banner);
    std::fprintf(mServer.err(), "shell_signal error::%s\n", mServer.codePage().toConsoleText(error).c_str());
}

void LogicThread::saveSignal()
{
    std::string error;
    // A missing global takes the failure path too, because calling nil is a Lua error.
    if (!mServer.callGlobal("save_db_signal", &error))
        reportSignalError("===== save_db_signal operation failed!=====.\n", error);
    // These steps run even when the script's save failed, so a script error doesn't keep the other
    // savers from their work.
    mServer.runSaveSteps();
}

void LogicThread::commandSignal(const std::string& text)
{
    lua_State* L = mServer.state();
    lua_getglobal(L, "cmd_str_signal");
    // Pushed with its length, so a NUL byte inside the command doesn't cut it short.
    lua_pushlstring(L, text.data(), text.size());
    std::string error;
    if (!mServer.protectedCall(1, 0, &error))
        reportSignalError("===== cmd_str_signal operation failed!=====.\n", error);
}

void LogicThread::run()
{
    ServerSignals& signals = mServer.signals();
    for (;;) {
        waitForNextTurn();
        signals.noteProgress();

        // Set before the flags are read below, so a restart the memory script asks for is saved
        // and carried out in this same turn.
        if (checkMemory(mServer.clock().nowMicros()))
            signals.restartRequested.store(true, std::memory_order_release);

        // Read each flag once per turn: a quit arriving after the save check
        // must wait for the next turn, or the process would end unsaved.
        const bool save = signals.saveRequested.exchange(false, std::memory_order_acq_rel);
        const bool restart = signals.restartRequested.load(std::memory_order_acquire);
        const bool quit = signals.quitRequested.load(std::memory_order_acquire);
        const bool stop = signals.serverState.load(std::memory_order_acquire) == ServerSignals::STOP_REQUESTED;
        // Any way out of the loop saves first. A stop wins over a restart or quit pending in the
        // same turn and returns before a queued command is taken.
        if (save || restart || quit || stop) {
            saveSignal();
            if (stop) {
                // An interrupt leaves the hook firing at each instruction. The usual rate must be
                // back before the state closes, since closing can still run finalizers.
                mServer.resetInterruptHook();
                signals.serverState.store(ServerSignals::RUNNING, std::memory_order_release);
                mExit = Server::Exit::STOPPED;
                return;
            }
        }

        std::string command;
        if (signals.popCommand(command))
            commandSignal(command);

        if (restart) {
            mExit = Server::Exit::RESTART;
            return;
        }
        if (quit) {
            mExit = Server::Exit::QUIT;
            return;
        }

        mServer.runTurnSteps();
        hotUpdate();

        // Move, AI and timer ticks take turns, so each is consulted on every third count: from 2
        // the next value is 0, a move turn.
        mTimerTurn = (mTimerTurn + 1) % 3;
        const int64_t now = mServer.clock().nowMicros();
        if (mTimerTurn == 0)
            moveTick(now);
        else if (mTimerTurn == 1)
            aiTick(now);
        else
            timerTick(now);
    }
}

int64_t LogicThread::idleMillis(int64_t now) const
{
    // The earliest of all four due times decides. With 17900 microseconds left the division gives
    // 17, rounding down so the wait ends before the timer is due, not after.
    int64_t due = mMemoryTimer.nextDue(now);
    for (const IntervalTimer* timer : {&mMoveTimer, &mAITimer, &mTimerTimer})
        due = std::min(due, timer->nextDue(now));
    return std::max<int64_t>(1, (due - now) / 1000);
}

void LogicThread::waitForNextTurn()
{
    // A turn is a millisecond. While no timer can fire the loop waits for
    // the next one in one piece (woken early by any hand-over) and counts
    // the turns it skipped, so each timer is still consulted on the turns it
    // would have been with a wake every millisecond.
    ServerClock& clock = mServer.clock();
    const int64_t before = clock.nowMicros();
    const int64_t idle = idleMillis(before);
    // A one-millisecond wait is exactly one turn, which run() counts itself, so mTimerTurn needs
    // no correction here.
    if (idle <= 1) {
        clock.sleepMillis(1);
        return;
    }
    clock.idleMillis(static_cast<int>(std::min<int64_t>(idle, 60000)), mServer.signals());
    // Clamped at both ends: an early wake after 400 microseconds still counts as one turn, and
    // oversleeping a wait of 17 counts as 17.
    const int64_t passed = std::min(idle, std::max<int64_t>(1, (clock.nowMicros() - before) / 1000));
    // run() adds the last turn itself, hence the minus one. From 0 with 17 passed this gives 16 %
    // 3 = 1, and run() then makes it 2, the same as 17 single steps.
    mTimerTurn = static_cast<int>((mTimerTurn + (passed - 1)) % 3);
}

bool LogicThread::moveTick(int64_t now)
{
    int64_t elapsed = 0;
    if (!mMoveTimer.check(now, &elapsed))
        return false;
    if (mServer.options().moveStep)
        mServer.options().moveStep(elapsed);
    mServer.runMoveSteps(elapsed);
    return true;
}

bool LogicThread::aiTick(int64_t now)
{
    if (!mAITimer.check(now))
        return false;
    if (mServer.options().aiStep)
        mServer.options().aiStep();
    mServer.runAISteps();
    return true;
}

bool LogicThread::timerTick(int64_t now)
{
    // Done ahead of the timer check, so the log is registered once, on the first timer turn,
    // whether or not the timer is due.
    if (!mTimeLogRegistered) {
        mTimeLogRegistered = true;
        mErrorTimeLog = mServer.logWriter().registerFirstFree("./log/error_time");
    }
    if (!mTimerTimer.check(now))
        return false;
    lua_State* L = mServer.state();
    lua_rawgeti(L, LUA_REGISTRYINDEX, mServer.refTimerDispatch);
    // The milliseconds wrap at 32 bits: after 4294967295 the script sees 0 again, about 49.7 days
    // in.
    lua_pushnumber(L, static_cast<lua_Number>(static_cast<uint32_t>(mServer.serverTime())));
    std::string error;
    if (!mServer.protectedCall(1, 0, &error)) {
        const std::string text = mServer.codePage().toConsoleText(error);
        std::fprintf(mServer.err(), "call TimerDispatch failed:%s\n", text.c_str());
        // The log gets the error's original bytes; only the console line is converted.
        mServer.logWriter().writeCLog(mErrorTimeLog, error.c_str());
    }
    return true;
}

bool LogicThread::checkMemory(int64_t now)
{
    if (!mMemoryTimer.check(now))
        return false;
    lua_State* L = mServer.state();
    lua_getglobal(L, "check_memory_signal");
    lua_pushnumber(L, workingSetMegabytes());
    std::string error;
    if (!mServer.protectedCall(1, 1, &error)) {
        reportSignalError("===== check_memory_signal operation failed!=====.\n", error);
        return false;
    }
    // On success one result is left on the stack and must be popped here, or each check would
    // leave the stack one slot higher. On failure the protected call has already popped the
    // message.
    const bool restart = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return restart;
}

void LogicThread::hotUpdate()
{
    if (!mHotLogRegistered) {
        mHotLogRegistered = true;
        mErrorHotLog = mServer.logWriter().registerFirstFree("./log/error_hot");
    }
    // Cleared before loading, so a request that arrives while the script runs is kept for a later
    // turn, while several made before this point become one update.
    if (!mServer.signals().hotUpdateRequested.exchange(false, std::memory_order_acq_rel))
        return;
    lua_State* L = mServer.state();
    const int64_t started = mServer.serverTime();
    // Loading leaves one value either way: the message, popped below, or the compiled chunk, which
    // the protected call consumes.
    if (LuaScriptLoader::loadFile(L, mServer.hotUpdateScript().c_str()) != 0) {
        const std::string message = ServerScriptUtils::errorText(L, -1);
        lua_pop(L, 1);
        std::fprintf(mServer.out(), "%s\n", message.c_str());
        std::fflush(mServer.out());
        mServer.logWriter().writeCLog(mErrorHotLog, message.c_str());
        return;
    }
    std::string error;
    if (!mServer.protectedCall(0, 0, &error)) {
        std::fprintf(mServer.out(), "%s\n", mServer.codePage().toConsoleText(error).c_str());
        std::fflush(mServer.out());
        mServer.logWriter().writeCLog(mErrorHotLog, error.c_str());
        return;
    }
    std::fprintf(mServer.out(), "Hot update time:%d\n", static_cast<int>(mServer.serverTime() - started));
    std::fflush(mServer.out());
}

double LogicThread::workingSetMegabytes()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0.0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    if (read != 2)
        return 0.0;
    // The second field counts resident pages: 25600 pages of 4096 bytes give 100 megabytes. An
    // unreadable file reports 0.
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}
