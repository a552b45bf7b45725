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

bool ServerThread::waitStopped(std::chrono::milliseconds timeout)
{
    return joinWhen([]() { return false; }, timeout);
}

bool ServerThread::joinWhen(const std::function<bool()>& answered, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (isStarted() && state() != FINISHED && !answered()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
    return joinWhen([this]() { return mSignals.stopSeen.load(std::memory_order_acquire); }, answerTimeout);
}

void ServerThread::run()
{
    Server server(mSignals, mOptions);
    const Server::Exit exit =
        server.serverMain({std::string(), mScriptFolder + "server/Server.lua", mScriptFolder + "server/Renew.lua"});
    mExit.store(exit, std::memory_order_release);
}
