#include "core/QXStoreLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

QXStoreLock::State QXStoreLock::tryLock(const std::string& path)
{
    unlock();
    // Opened for reading only: nothing is ever written into it. Not handed
    // to a restarted process: the new copy takes the lock itself.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        mError = "cannot open " + path + ": " + std::strerror(errno);
        mState = State::Failed;
        return mState;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int reason = errno;
        ::close(fd);
        mError = "cannot lock " + path + ": " + std::strerror(reason);
        mState = reason == EWOULDBLOCK ? State::Busy : State::Failed;
        return mState;
    }
    mFd = fd;
    mError.clear();
    mState = State::Held;
    return mState;
}

void QXStoreLock::unlock()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    mState = State::Free;
}
