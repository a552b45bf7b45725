#pragma once

#include <cstdint>

#include "server/core/IntervalTimer.h"
#include "server/core/Server.h"
#include "server/core/WorkerThread.h"

// The logic loop. It runs on the server thread itself (run() is called
// directly, never started as a thread of its own): one turn per millisecond,
// handling the console's signals, hot updates and one timer per turn.
class LogicThread : public WorkerThread {
public:
    static constexpr int64_t MOVE_PERIOD = 18000;
    static constexpr int64_t AI_PERIOD = 298000;
    static constexpr int64_t TIMER_PERIOD = 28000;
    static constexpr int64_t MEMORY_PERIOD = 49998000;

    explicit LogicThread(Server& server);

    void run() override;
    Server::Exit exitAction() const { return mExit; }

    bool moveTick(int64_t now);
    bool aiTick(int64_t now);
    bool timerTick(int64_t now);
    bool checkMemory(int64_t now);
    void hotUpdate();

    static double workingSetMegabytes();

private:
    // Milliseconds before any timer can fire (at least 1).
    int64_t idleMillis(int64_t now) const;
    void waitForNextTurn();
    void saveSignal();
    void commandSignal(const std::string& text);
    void reportSignalError(const char* banner, const std::string& error);

    Server& mServer;
    Server::Exit mExit = Server::Exit::STOPPED;
    IntervalTimer mMoveTimer{MOVE_PERIOD};
    IntervalTimer mAITimer{AI_PERIOD};
    IntervalTimer mTimerTimer{TIMER_PERIOD};
    IntervalTimer mMemoryTimer{MEMORY_PERIOD};
    int mTimerTurn = 0;
    int mErrorHotLog = -1;
    int mErrorTimeLog = -1;
    bool mHotLogRegistered = false;
    bool mTimeLogRegistered = false;
};
