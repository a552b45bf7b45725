#pragma once

#include <string>

// One owner for a store on disk that two copies of the game could share
// (the resource cache): an exclusive advisory lock on a lock file in the
// store's folder, held while the object lives. The system drops the lock
// when the process ends, killed or not, so a crash never blocks the next
// start. The lock file stays empty and is left in place.
class QXStoreLock {
public:
    enum class State { Free, Held, Busy, Failed };

    QXStoreLock() = default;
    ~QXStoreLock() { unlock(); }
    QXStoreLock(const QXStoreLock&) = delete;
    QXStoreLock& operator=(const QXStoreLock&) = delete;

    // Takes the lock without waiting: Held, Busy when another process (or
    // another open of the same file) holds it, Failed when the lock file
    // cannot be made or locked (error() says why).
    State tryLock(const std::string& path);
    void unlock();

    State state() const { return mState; }
    const std::string& error() const { return mError; }

private:
    int mFd = -1;
    State mState = State::Free;
    std::string mError;
};
