#include "server/core/WorkerThread.h"

#include <functional>

WorkerThread::~WorkerThread()
{
    join();
}

bool WorkerThread::start()
{
    if (mHandle.joinable()) {
        if (state() != FINISHED)
            return false;
        mHandle.join();
    }
    // The state goes back to CREATED so a stopped server can be started again
    // in the same process (tests, and the client after a failed start).
    mState.store(CREATED, std::memory_order_release);
    mStarted.store(true, std::memory_order_release);
    mHandle = std::thread(&WorkerThread::threadEntry, this);
    mThreadId.store(static_cast<uint32_t>(std::hash<std::thread::id>()(mHandle.get_id())), std::memory_order_release);
    return true;
}

void WorkerThread::join()
{
    if (mHandle.joinable() && mHandle.get_id() != std::this_thread::get_id()) {
        mHandle.join();
        mStarted.store(false, std::memory_order_release);
    }
}

int WorkerThread::threadEntry(WorkerThread* thread)
{
    if (!thread)
        return 0;
    thread->mState.store(RUNNING, std::memory_order_release);
    thread->run();
    thread->mState.store(FINISHED, std::memory_order_release);
    return 0;
}
