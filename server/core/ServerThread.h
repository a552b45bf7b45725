#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "server/core/Server.h"
#include "server/core/ServerOptions.h"
#include "server/core/ServerSignals.h"
#include "server/core/WorkerThread.h"

// The client's handle on the embedded server: starts it on its own thread
// once the start script has run, asks it to stop, and waits for the save.
// Quit and restart typed on the console end the server cleanly; the owner
// sees them in exitAction() and ends or restarts the process itself, so no
// process exit ever happens from the server thread while the client renders.
class ServerThread : public WorkerThread {
public:
    ServerThread() = default;
    ~ServerThread() override;

    // scriptFolder: the main script's folder with its trailing '/', so the
    // server scripts are scriptFolder + "server/Server.lua" and "Renew.lua".
    bool start(const std::string& scriptFolder, ServerOptions options = ServerOptions());

    // Sets the server state to "stop requested" when it is running.
    void requestStop();
    // Waits until the server has ended (saved, logs flushed); false on time-out.
    bool waitStopped(std::chrono::milliseconds timeout);
    // requestStop, then waits as long as the save takes.
    void stop();
    // How long a stop waits for the server's answer (the logic loop has run
    // the save and set the state back). A server that keeps moving (turns
    // of its loop, calls into its document store) is waited for, however
    // slow its save; one that shows no progress for `stall` is taken for
    // stuck. A script still running `cap` after the request is interrupted
    // (an error raised inside it), so the loop runs its save steps and ends
    // rather than the process ending in the middle of a save.
    static constexpr std::chrono::milliseconds kDefaultSaveCap{120000};
    struct StopBounds {
        std::chrono::milliseconds stall{1000};
        std::chrono::milliseconds cap{kDefaultSaveCap};
    };
    enum class StopResult {
        STOPPED,      // answered and wound down
        INTERRUPTED,  // as STOPPED, after a script was cut off at the cap
        STUCK         // no answer, or no wind-down within kWindDownTimeout
    };
    // requestStop, then waits as StopBounds says, then at most
    // kWindDownTimeout for the engine's own wind-down (logs flushed, files
    // closed; no script runs there). STUCK leaves the thread running: only
    // ending the process gets rid of it, so no exit ever waits on a script
    // caught in a loop.
    StopResult stopAndWait(const StopBounds& bounds);
    // stopAndWait with the default cap; false when STUCK.
    bool stopWithin(std::chrono::milliseconds stall)
    {
        return stopAndWait(StopBounds{stall, kDefaultSaveCap}) != StopResult::STUCK;
    }
    static constexpr std::chrono::milliseconds kWindDownTimeout{10000};

    bool isFinished() const { return state() == FINISHED; }
    // What ended the server; meaningful once isFinished().
    Server::Exit exitAction() const { return mExit.load(std::memory_order_acquire); }
    int32_t serverState() const { return mSignals.serverState.load(std::memory_order_acquire); }
    ServerSignals& signals() { return mSignals; }

    void run() override;

private:
    using WorkerThread::start;

    // Waits until done() holds or the thread has ended; false on time-out.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;

    ServerSignals mSignals;
    ServerOptions mOptions;
    std::string mScriptFolder;
    std::atomic<Server::Exit> mExit{Server::Exit::STOPPED};
};
