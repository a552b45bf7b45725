/*
 * Carries console commands and wake-ups between threads. Commands pass through a bounded queue
 * with its own mutex and a condition for free room. Wake-ups are one pending flag under a second
 * mutex, so several wakes before a wait collapse into one.
 */
#include "server/core/ServerSignals.h"

#include <utility>

bool ServerSignals::pushCommand(std::string text)
{
    {
        std::unique_lock<std::mutex> lock(mCommandLock);
        mCommandRoom.wait(lock, [this]() { return mCommandsClosed || mCommands.size() < MAX_PENDING_COMMANDS; });
        if (mCommandsClosed)
            return false;
        mCommands.push_back(std::move(text));
    }
    // Called after the command lock is released, so the two locks are never held together.
    wake();
    return true;
}

bool ServerSignals::popCommand(std::string& text)
{
    std::lock_guard<std::mutex> lock(mCommandLock);
    if (mCommands.empty())
        return false;
    text = std::move(mCommands.front());
    mCommands.pop_front();
    mCommandRoom.notify_one();
    return true;
}

void ServerSignals::closeCommands()
{
    std::lock_guard<std::mutex> lock(mCommandLock);
    mCommandsClosed = true;
    mCommandRoom.notify_all();
}

// serverState and progress keep their values: ServerThread::start stores the state itself, and a
// stopper compares progress only with a baseline it has read.
void ServerSignals::reset()
{
    saveRequested.store(false, std::memory_order_release);
    restartRequested.store(false, std::memory_order_release);
    quitRequested.store(false, std::memory_order_release);
    hotUpdateRequested.store(false, std::memory_order_release);
    interruptRequested.store(false, std::memory_order_release);
    scriptInterrupted.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> lock(mCommandLock);
    mCommands.clear();
    mCommandsClosed = false;
}

void ServerSignals::wake()
{
    std::lock_guard<std::mutex> lock(mWakeLock);
    mWakePending = true;
    mWakeCondition.notify_one();
}

void ServerSignals::waitForWake(std::chrono::microseconds timeout)
{
    std::unique_lock<std::mutex> lock(mWakeLock);
    mWakeCondition.wait_for(lock, timeout, [this]() { return mWakePending; });
    mWakePending = false;
}
