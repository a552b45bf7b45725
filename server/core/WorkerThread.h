#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// Root of the server's thread classes. The state is read by other threads
// (a starter waiting for the end), so it is an atomic published with release.
class WorkerThread {
public:
    enum State : int32_t { CREATED = 0, RUNNING = 1, FINISHED = 3 };

    WorkerThread() = default;
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    virtual void run() {}

    // Starts run() on a new thread; false when it was already started.
    bool start();
    // Waits for run() to return; a thread that never started is left alone.
    void join();

    // True between start() and the join that follows the end of run().
    bool isStarted() const { return mStarted.load(std::memory_order_acquire); }
    int32_t state() const { return mState.load(std::memory_order_acquire); }
    uint32_t threadId() const { return mThreadId.load(std::memory_order_acquire); }

    static int threadEntry(WorkerThread* thread);

private:
    std::atomic<uint32_t> mThreadId{0};
    std::atomic<int32_t> mState{CREATED};
    std::atomic<bool> mStarted{false};
    std::thread mHandle;
};
