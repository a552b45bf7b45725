/*
 * Tries the flock once without waiting, so the caller gets either an object owning the locked
 * descriptor or null with a status and a reason.
 */
#include "server/db/DBStoreLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

DBStoreLock::~DBStoreLock()
{
    // Closing the descriptor drops the lock.
    ::close(mFd);
}

std::unique_ptr<DBStoreLock> DBStoreLock::take(const std::string& path, Status& status, std::string& error)
{
    // The lock file only carries the lock: it is made empty and never
    // written.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        status = Status::Failed;
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A signal cut the call short, which says nothing about the lock, so it is tried again.
        if (errno == EINTR)
            continue;
        // Kept before close, which may change errno.
        const int reason = errno;
        ::close(fd);
        // Each open has its own flock, so a second take in this process is Busy too.
        if (reason == EWOULDBLOCK) {
            status = Status::Busy;
            error = path + " is held";
        } else {
            status = Status::Failed;
            error = "cannot lock " + path + ": " + std::strerror(reason);
        }
        return nullptr;
    }
    status = Status::Held;
    return std::unique_ptr<DBStoreLock>(new DBStoreLock(fd));
}
