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
    // requestStop, then waits as long as the save takes once the logic loop
    // has seen the request; false when it has not seen it within answerTimeout
    // (a script stuck in a loop). The thread then still runs and only ending
    // the process gets rid of it.
    bool stopWithin(std::chrono::milliseconds answerTimeout);

    bool isFinished() const { return state() == FINISHED; }
    // What ended the server; meaningful once isFinished().
    Server::Exit exitAction() const { return mExit.load(std::memory_order_acquire); }
    int32_t serverState() const { return mSignals.serverState.load(std::memory_order_acquire); }
    ServerSignals& signals() { return mSignals; }

    void run() override;

private:
    using WorkerThread::start;

    // Waits until the thread has ended or answered() holds, then joins it
    // (however long the rest takes); false, without joining, on time-out.
    bool joinWhen(const std::function<bool()>& answered, std::chrono::milliseconds timeout);

    ServerSignals mSignals;
    ServerOptions mOptions;
    std::string mScriptFolder;
    std::atomic<Server::Exit> mExit{Server::Exit::STOPPED};
};
