/*
 * Runs one server on a worker thread and ends it through shared signals. start resets the signals
 * and publishes RUNNING before the thread exists; run blocks in the server's main function and
 * records the exit action before the base class marks the thread FINISHED. A stopper moves the
 * state to STOP_REQUESTED, and stopAndWait polls until the server answers, then joins.
 */
#include "server/core/ServerThread.h"

#include <thread>

ServerThread::~ServerThread()
{
    // Joined here, while the signals, options and run override still exist; the base destructor's
    // join would come after they are gone.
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
    // Stored before the thread starts, so a stop requested right after start finds RUNNING to
    // exchange.
    mSignals.serverState.store(ServerSignals::RUNNING, std::memory_order_release);
    return WorkerThread::start();
}

void ServerThread::requestStop()
{
    int32_t running = ServerSignals::RUNNING;
    // The exchange succeeds only from RUNNING, so a repeated or late request cannot turn an ended
    // server back into a pending stop.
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
    // The condition never holds, so only the thread's end or the time-out finishes this wait.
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

ServerThread::StopResult ServerThread::stopAndWait(const StopBounds& bounds)
{
    requestStop();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point asked = Clock::now();
    Clock::time_point moved = asked;
    Clock::time_point interruptedAt;
    uint64_t seen = mSignals.progress.load(std::memory_order_relaxed);
    bool interrupted = false;
    // The answer: the logic loop has run the save and set the state back.
    while (isStarted() && state() != FINISHED &&
           mSignals.serverState.load(std::memory_order_acquire) == ServerSignals::STOP_REQUESTED) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Clock::time_point now = Clock::now();
        const uint64_t progress = mSignals.progress.load(std::memory_order_relaxed);
        if (progress != seen) {
            seen = progress;
            moved = now;
        }
        if (!interrupted) {
            // With a stall of 1000 ms and a cap of 120000 ms, a server last seen moving at 5000 ms
            // counts as stuck at about 6000 ms, while one that keeps moving is interrupted at
            // about 120000 ms.
            if (now - moved >= bounds.stall)
                return StopResult::STUCK;
            if (now - asked >= bounds.cap) {
                interrupted = true;
                interruptedAt = now;
                mSignals.interruptRequested.store(true, std::memory_order_release);
            }
            continue;
        }
        // Once interrupted, a script's own progress no longer counts: one
        // the interrupt cannot reach (it replaced the hook, or sits in a
        // native call that does not return) is stuck, however busy.
        if (now - interruptedAt >= bounds.stall)
            return StopResult::STUCK;
    }
    if (!waitStopped(kWindDownTimeout))
        return StopResult::STUCK;
    return mSignals.scriptInterrupted.load(std::memory_order_acquire) ? StopResult::INTERRUPTED : StopResult::STOPPED;
}

void ServerThread::run()
{
    Server server(mSignals, mOptions);
    const Server::Exit exit =
        server.serverMain({std::string(), mScriptFolder + "server/Server.lua", mScriptFolder + "server/Renew.lua"});
    mExit.store(exit, std::memory_order_release);
}
