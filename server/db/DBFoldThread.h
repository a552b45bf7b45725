#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DBFoldWorker;

// The one thread that folds and flushes the journals of every connected
// database, however many a game connects (a database per player or per
// guild would otherwise cost a thread each, until the system refuses one).
// It runs while any store holds it: the first connect starts it, the last
// store to let its database go stops it. A store that cannot have it (the
// system refuses a thread) is not connected, so no change ever waits on a
// thread that could not be made.
//
// Folds take turns: each pass folds, once, every database whose fold was
// asked for; about once a second it flushes every journal that took
// records. A database's own fold state (asked, running, resting after a
// failure, its counts) lives in its DBFoldWorker, behind that worker's
// mutex; this thread's mutex guards only its list and its wake flag, and
// the two are never held together.
class DBFoldThread {
public:
    // The running thread, or a new one; null with the reason when the
    // system refuses a thread (or memory for it).
    static std::shared_ptr<DBFoldThread> acquire(std::string& error);

    // Starts the thread: throws std::system_error when it cannot.
    DBFoldThread();
    // Stops and joins the thread. It is the last store's to stop, so every
    // worker it served has been retired and does nothing more.
    ~DBFoldThread();
    DBFoldThread(const DBFoldThread&) = delete;
    DBFoldThread& operator=(const DBFoldThread&) = delete;

    // Serves the worker's database from now on (at its connect; may throw
    // std::bad_alloc, before anything of the database is changed), until
    // dropped or gone.
    void add(const std::shared_ptr<DBFoldWorker>& worker);
    void drop(const DBFoldWorker* worker) noexcept;
    // A worker was asked for a fold: the thread looks at once. Takes no
    // memory, so a change that asks for one cannot fail after it was made.
    void wake() noexcept;

    static constexpr std::chrono::seconds kFlushPeriod{1};

private:
    void run();
    // The workers still served, the gone ones left out of the list.
    std::vector<std::shared_ptr<DBFoldWorker>> served();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::vector<std::weak_ptr<DBFoldWorker>> mWorkers;
    bool mWoken = false;
    bool mStop = false;
    std::thread mThread;
};
