#include "server/db/DBFoldThread.h"

#include "server/db/DBFoldWorker.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

namespace {

constexpr int kNice = 10;

}  // namespace

std::shared_ptr<DBFoldThread> DBFoldThread::acquire(std::string& error)
{
    // Made once and never freed: a store may let its database go while the
    // process's statics are being destroyed (a store held by one).
    static std::mutex* const guard = new std::mutex;
    static std::weak_ptr<DBFoldThread>* const running = new std::weak_ptr<DBFoldThread>;
    try {
        std::lock_guard<std::mutex> lock(*guard);
        if (std::shared_ptr<DBFoldThread> thread = running->lock())
            return thread;
        auto thread = std::make_shared<DBFoldThread>();
        *running = thread;
        return thread;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

DBFoldThread::DBFoldThread()
{
    mThread = std::thread([this] { run(); });
}

DBFoldThread::~DBFoldThread()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void DBFoldThread::add(const std::shared_ptr<DBFoldWorker>& worker)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mWorkers.push_back(worker);
}

void DBFoldThread::drop(const DBFoldWorker* worker) noexcept
{
    std::lock_guard<std::mutex> lock(mMutex);
    mWorkers.erase(std::remove_if(mWorkers.begin(), mWorkers.end(),
                                  [worker](const std::weak_ptr<DBFoldWorker>& held) {
                                      const std::shared_ptr<DBFoldWorker> w = held.lock();
                                      return !w || w.get() == worker;
                                  }),
                   mWorkers.end());
}

void DBFoldThread::wake() noexcept
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mWoken = true;
    }
    mWake.notify_all();
}

std::vector<std::shared_ptr<DBFoldWorker>> DBFoldThread::served()
{
    std::vector<std::shared_ptr<DBFoldWorker>> workers;
    workers.reserve(mWorkers.size());
    size_t kept = 0;
    for (size_t i = 0; i < mWorkers.size(); ++i) {
        std::shared_ptr<DBFoldWorker> worker = mWorkers[i].lock();
        if (!worker)
            continue;
        workers.push_back(std::move(worker));
        // A weak pointer moved onto itself comes out empty.
        if (kept != i)
            mWorkers[kept] = std::move(mWorkers[i]);
        ++kept;
    }
    mWorkers.resize(kept);
    return workers;
}

void DBFoldThread::run()
{
    // Below the server's own threads: on a busy machine the logic loop
    // keeps its turns and the fold waits (Linux gives each thread a nice
    // value of its own).
    setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kNice);
    auto nextFlush = std::chrono::steady_clock::now() + kFlushPeriod;
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStop) {
        mWake.wait_until(lock, nextFlush, [this] { return mStop || mWoken; });
        if (mStop)
            break;
        mWoken = false;
        std::vector<std::shared_ptr<DBFoldWorker>> workers;
        try {
            workers = served();
        } catch (const std::exception&) {
            // No memory for the list now: the requests stay, and the next
            // pass (a second on) takes them.
            nextFlush = std::chrono::steady_clock::now() + kFlushPeriod;
            continue;
        }
        lock.unlock();
        // Every journal is flushed about once a second, also while other
        // databases fold: a fold delays the flushes by itself at most.
        auto flushIfDue = [&workers, &nextFlush] {
            if (std::chrono::steady_clock::now() < nextFlush)
                return;
            for (const std::shared_ptr<DBFoldWorker>& worker : workers)
                worker->flush();
            nextFlush = std::chrono::steady_clock::now() + kFlushPeriod;
        };
        for (const std::shared_ptr<DBFoldWorker>& worker : workers) {
            worker->foldIfAsked();
            flushIfDue();
        }
        flushIfDue();
        // A store that let its database go meanwhile leaves its worker to
        // this thread: it goes here, outside the lock.
        workers.clear();
        lock.lock();
    }
}
