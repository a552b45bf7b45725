#pragma once

#include <memory>
#include <string>

// One owner per database: an advisory lock (flock) on "<name>.lock" beside
// the database file, held while a store has the database connected. A
// second store, in this process or another, is refused instead of writing
// the same files blind. The lock file holds nothing and is never removed
// (removing it would let a third process lock a new file while the second
// still holds the old one); the system drops the lock with its holder, so a
// killed server never leaves its databases locked.
class DBStoreLock {
public:
    enum class Status { Held, Busy, Failed };

    ~DBStoreLock();
    DBStoreLock(const DBStoreLock&) = delete;
    DBStoreLock& operator=(const DBStoreLock&) = delete;

    // Takes the lock without waiting; `error` says why when it was not.
    static std::unique_ptr<DBStoreLock> take(const std::string& path, Status& status, std::string& error);

private:
    explicit DBStoreLock(int fd) : mFd(fd) {}
    int mFd;
};
