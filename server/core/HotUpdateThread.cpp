/*
 * Turns bytes from a descriptor into lines, and lines into flags or queued commands for the logic
 * loop. run() blocks in waitForInput(), gathers bytes up to a line feed and passes the line to
 * handleLine(), which sets its signal first and wakes the loop after. A pipe of the object's own
 * is polled beside the input, so requestStop() can end a wait that might otherwise last until the
 * next input. The destructor joins the thread before it closes that pipe, and leaves the input
 * descriptor open.
 */
#include "server/core/HotUpdateThread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "server/core/LogThread.h"
#include "server/core/ServerSignals.h"

HotUpdateThread::HotUpdateThread(ServerSignals& signals, LogThread& logWriter, int inputFd)
    : mSignals(signals), mLogWriter(logWriter), mInputFd(inputFd)
{
    int fds[2];
    // If this fails both ends stay -1 and run() returns at once, since without the pipe its wait
    // could not be interrupted.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        mWakeRead = fds[0];
        mWakeWrite = fds[1];
    }
}

HotUpdateThread::~HotUpdateThread()
{
    requestStop();
    join();
    if (mWakeRead >= 0)
        ::close(mWakeRead);
    if (mWakeWrite >= 0)
        ::close(mWakeWrite);
}

void HotUpdateThread::requestStop()
{
    // A reader waiting for room in the command queue must not hold up the stop.
    mSignals.closeCommands();
    if (mWakeWrite >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up, so a failed write loses nothing.
        (void)!::write(mWakeWrite, &byte, 1);
    }
}

bool HotUpdateThread::waitForInput(int timeoutMs)
{
    pollfd fds[2] = {{mWakeRead, POLLIN, 0}, {mInputFd, POLLIN, 0}};
    // The timed wait leaves the input out: at end of file poll reports it ready at once, which
    // would turn the pause into a busy loop.
    const nfds_t count = timeoutMs < 0 ? 2 : 1;
    for (;;) {
        const int rc = ::poll(fds, count, timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        // The wake byte is never read, so after a stop request every later wait returns false too.
        return !(rc > 0 && (fds[0].revents & POLLIN));
    }
}

void HotUpdateThread::run()
{
    if (mWakeRead < 0)
        return;
    char line[LINE_BUFFER];
    int length = 0;
    bool overlong = false;
    char chunk[256];
    for (;;) {
        if (!waitForInput(-1))
            return;
        const ssize_t n = ::read(mInputFd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            // End of input or an error: a last line without its line feed
            // still counts; then look again now and then (a terminal can
            // deliver more after an end-of-file) until stopped.
            if (length > 0 && !overlong)
                handleLine(line, length);
            length = 0;
            overlong = false;
            if (!waitForInput(100))
                return;
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (c == '\n') {
                if (!overlong)
                    handleLine(line, length);
                length = 0;
                overlong = false;
            } else if (length < LINE_BUFFER - 1) {
                line[length++] = c;
            } else {
                // With LINE_BUFFER 200, 199 bytes fit and the 200th ends up here.
                overlong = true;
            }
        }
    }
}

void HotUpdateThread::handleLine(const char* line, int length)
{
    while (length > 0 && line[length - 1] == '\r')
        --length;
    const std::string text(line, static_cast<size_t>(length));
    if (text == "hot") {
        mSignals.hotUpdateRequested.store(true, std::memory_order_release);
        mLogWriter.requestReopen();
    } else if (text == "save") {
        mSignals.saveRequested.store(true, std::memory_order_release);
    } else if (text.size() >= 4 && text.compare(0, 4, "cmd ") == 0) {
        mSignals.pushCommand(text.substr(4));
    } else if (text == "quit") {
        mSignals.quitRequested.store(true, std::memory_order_release);
    } else if (text == "restart") {
        mSignals.restartRequested.store(true, std::memory_order_release);
    } else {
        return;
    }
    mSignals.wake();
}
