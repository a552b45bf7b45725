#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/core/ConsoleCodePage.h"
#include "server/core/ServerOptions.h"

struct lua_State;
class HotUpdateThread;
class LogThread;
class ServerClock;
class ServerSignals;

// One run of the embedded server on the calling thread: start-up, the logic
// loop and the clean-up. Everything that touches the server state runs here.
class Server {
public:
    enum class Exit { START_FAILED, STOPPED, QUIT, RESTART };

    Server(ServerSignals& signals, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The server's body: args are an unused first text, the server script
    // and the hot-update script. Returns once the server has ended, its
    // logs drained and flushed and its console reader stopped.
    Exit serverMain(const std::vector<std::string>& args);

    // Milliseconds since the first call, on the server's monotonic clock.
    int64_t serverTime();

    FILE* out() const { return mOut; }
    FILE* err() const { return mErr; }
    const ConsoleCodePage& codePage() const { return mCodePage; }
    ServerClock& clock() const { return *mClock; }
    ServerSignals& signals() const { return mSignals; }
    const ServerOptions& options() const { return mOptions; }
    LogThread& logWriter() const { return *mLogWriter; }
    lua_State* state() const { return mState; }
    const std::vector<std::string>& serverArgs() const { return mServerArgs; }
    const std::string& hotUpdateScript() const { return mHotUpdateScript; }

    // Registry references taken once the server script has run.
    int refMsgDispatch = -1;
    int refTimerDispatch = -1;
    int refHttpReqDispatch = -1;
    int refDoAI = -1;
    int refDoMoveBreak = -1;
    int messageHandlerIndex = 0;

    // Calls the function under the arguments on the stack with the message
    // handler; on failure error receives the message (popped).
    bool protectedCall(int nargs, int nresults, std::string* error);
    // Calls a global by name with no arguments and no results.
    bool callGlobal(const char* name, std::string* error);

    // The server a state belongs to, for script packages that serve one run
    // (null for a state no server made).
    static Server* of(lua_State* L);
    // Work done for a script that a stopper should count as the server
    // moving on (the document store's calls); nothing for a state no server
    // made.
    static void noteProgress(lua_State* L);
    // Instructions between two looks of the state's hook at a pending
    // interrupt: rare enough to cost nothing measurable, often enough that
    // an interrupted script stops within a fraction of a millisecond.
    static constexpr int kHookInstructions = 10000;
    // Puts the state's hook back to its usual rate once a stop's save has
    // ended (an interrupt makes it look at every instruction).
    void resetInterruptHook();
    // Work the logic loop does every turn before the hot update (the link's
    // message dispatch); entered by script packages while they open, dropped
    // before the state closes.
    void addTurnStep(std::function<void()> step) { mTurnSteps.push_back(std::move(step)); }
    void runTurnSteps();
    // The scenes' movement and AI steps, entered the same way and called by
    // their timers after the options' own.
    void addMoveStep(std::function<void(int64_t elapsedMicros)> step) { mMoveSteps.push_back(std::move(step)); }
    void addAIStep(std::function<void()> step) { mAISteps.push_back(std::move(step)); }
    void runMoveSteps(int64_t elapsedMicros);
    void runAISteps();
    // Work done at the save signal after the script's own (the document
    // store folds its journals), entered the same way.
    void addSaveStep(std::function<void()> step) { mSaveSteps.push_back(std::move(step)); }
    void runSaveSteps();

    // The state is being closed: what script packages keep in userdata that
    // scripts can reach (the world, the link session) goes only now, never
    // when a script calls a finalizer by hand.
    bool closing() const { return mClosing; }

    // The folder text of __SCRIPT_PATH__ for a server script path.
    static std::string scriptFolderText(const std::string& scriptPath);
    static bool endsWithLua(const std::string& path);

private:
    bool createFolders();
    bool serverInit();
    bool serverLuaInit();
    void serverCleanup();
    bool callConnect2AllGameSvr();

    ServerSignals& mSignals;
    ServerOptions mOptions;
    ServerClock* mClock;
    FILE* mOut;
    FILE* mErr;
    ConsoleCodePage mCodePage;
    std::unique_ptr<LogThread> mLogWriter;
    std::unique_ptr<HotUpdateThread> mConsole;
    lua_State* mState = nullptr;
    std::vector<std::string> mServerArgs;
    std::string mHotUpdateScript;
    std::vector<std::function<void()>> mTurnSteps;
    std::vector<std::function<void(int64_t)>> mMoveSteps;
    std::vector<std::function<void()>> mAISteps;
    std::vector<std::function<void()>> mSaveSteps;
    bool mClosing = false;
    bool mServerTimeStarted = false;
    int64_t mServerTimeOrigin = 0;
};
