#include "server/core/ServerThread.h"

#include <thread>

ServerThread::~ServerThread()
{
    stop();
}

bool ServerThread::start(const std::string& scriptFolder, ServerOptions options)
{
    if (state() == RUNNING)
        return false;
    join();
    mScriptFolder = scriptFolder;
    mOptions = std::move(options);
    mSignals.reset();
    mExit.store(Server::Exit::STOPPED, std::memory_order_release);
    mSignals.serverState.store(ServerSignals::RUNNING, std::memory_order_release);
    return WorkerThread::start();
}

void ServerThread::requestStop()
{
    int32_t running = ServerSignals::RUNNING;
    if (mSignals.serverState.compare_exchange_strong(running, ServerSignals::STOP_REQUESTED, std::memory_order_acq_rel))
        mSignals.wake();
}

bool ServerThread::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (isStarted() && state() != FINISHED && !done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool ServerThread::waitStopped(std::chrono::milliseconds timeout)
{
    if (!waitUntil([]() { return false; }, timeout))
        return false;
    join();
    return true;
}

void ServerThread::stop()
{
    requestStop();
    join();
}

bool ServerThread::stopWithin(std::chrono::milliseconds answerTimeout)
{
    requestStop();
    // The answer: the logic loop has run the save and set the state back.
    const bool answered = waitUntil(
        [this]() { return mSignals.serverState.load(std::memory_order_acquire) != ServerSignals::STOP_REQUESTED; },
        answerTimeout);
    return answered && waitStopped(kWindDownTimeout);
}

void ServerThread::run()
{
    Server server(mSignals, mOptions);
    const Server::Exit exit =
        server.serverMain({std::string(), mScriptFolder + "server/Server.lua", mScriptFolder + "server/Renew.lua"});
    mExit.store(exit, std::memory_order_release);
}
