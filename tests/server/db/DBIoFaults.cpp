/*
 * Stands between the program and nine file system calls, so that a test can make a chosen one fail
 * or run code just before it. Each __wrap_ function asks decide() for a verdict, then either calls
 * its __real_ counterpart or returns -1 with errno set; only write has a third outcome, a
 * shortened write. arm() and armAction() set up independent triggers with separate counters, and
 * disarm() ends both and hands back the calls recorded.
 */
#include "DBIoFaults.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

extern "C" {
// With --wrap the linker binds these names to the original functions. A plain read() here would
// resolve to __wrap_read and recurse without end.
ssize_t __real_read(int fd, void* buf, size_t count);
ssize_t __real_pread(int fd, void* buf, size_t count, off_t offset);
ssize_t __real_write(int fd, const void* buf, size_t count);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_rename(const char* from, const char* to);
int __real_renameat(int fromDir, const char* from, int toDir, const char* to);
int __real_ftruncate(int fd, off_t length);
int __real_unlink(const char* path);
}

namespace db_io_faults {

namespace {

// The store's threads and the fold's call in at once: the plan and the
// record of the calls are kept under one lock.
std::mutex gMutex;
bool gArmed = false;
Plan gPlan;
int gMatched = 0;
bool gFired = false;
// Holds calls of every kind made while armed, also those outside the plan's kinds.
std::vector<Call> gCalls;
std::function<void()> gAction;
uint32_t gActionKinds = 0;
int gActionAt = 0;
int gActionMatched = 0;
// Set on the thread running an action: its own calls go through untouched.
thread_local bool tInAction = false;

enum class Verdict { Pass, Fail, Short };

Verdict decide(Call call)
{
    if (tInAction)
        return Verdict::Pass;
    // Moved out under the lock but run after its release, so that other threads, which the action
    // may wait for, can still make their calls.
    std::function<void()> action;
    Verdict verdict = Verdict::Pass;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gArmed)
            return Verdict::Pass;
        gCalls.push_back(call);
        const uint32_t bit = static_cast<uint32_t>(call);
        if (gAction && (gActionKinds & bit) && ++gActionMatched == gActionAt)
            action = std::move(gAction);
        if (gPlan.at > 0 && (gPlan.kinds & bit)) {
            // With at 2 and more 2, matching call 1 passes, call 2 gets the fault, calls 3 and 4
            // fail with EIO, and call 5 passes.
            const int n = ++gMatched;
            if (n == gPlan.at) {
                gFired = true;
                verdict = gPlan.fault == Fault::Short ? Verdict::Short : Verdict::Fail;
            } else if (n > gPlan.at && (gPlan.more < 0 || n <= gPlan.at + gPlan.more)) {
                verdict = Verdict::Fail;
            }
        }
    }
    if (action) {
        tInAction = true;
        action();
        tInAction = false;
    }
    return verdict;
}

template <typename T>
T failWith(T result)
{
    errno = EIO;
    return result;
}

}  // namespace

const char* callName(Call call)
{
    switch (call) {
    case Call::Read:
        return "read";
    case Call::Pread:
        return "pread";
    case Call::Write:
        return "write";
    case Call::Fsync:
        return "fsync";
    case Call::Fdatasync:
        return "fdatasync";
    case Call::Rename:
        return "rename";
    case Call::Renameat:
        return "renameat";
    case Call::Ftruncate:
        return "ftruncate";
    case Call::Unlink:
        return "unlink";
    }
    return "?";
}

// Leaves an action set by armAction() and its count in place; only the plan's count and the record
// start anew.
void arm(const Plan& plan)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gPlan = plan;
    gMatched = 0;
    gFired = false;
    gCalls.clear();
    gArmed = true;
}

// gFired is kept, so fired() still answers for the last plan until the next arm().
std::vector<Call> disarm()
{
    std::lock_guard<std::mutex> lock(gMutex);
    gArmed = false;
    gPlan = Plan();
    gAction = nullptr;
    gActionKinds = 0;
    std::vector<Call> calls;
    calls.swap(gCalls);
    return calls;
}

bool fired()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gFired;
}

// The plan and its count stay as they are. The action runs at most once, since its counter passes
// `at` a single time.
void armAction(uint32_t kinds, int at, std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gAction = std::move(action);
    gActionKinds = kinds;
    gActionAt = at;
    gActionMatched = 0;
    gCalls.clear();
    gArmed = true;
}

}  // namespace db_io_faults

using db_io_faults::Call;
using db_io_faults::decide;
using db_io_faults::failWith;
using db_io_faults::Verdict;

extern "C" ssize_t __wrap_read(int fd, void* buf, size_t count)
{
    return decide(Call::Read) == Verdict::Pass ? __real_read(fd, buf, count) : failWith<ssize_t>(-1);
}

extern "C" ssize_t __wrap_pread(int fd, void* buf, size_t count, off_t offset)
{
    return decide(Call::Pread) == Verdict::Pass ? __real_pread(fd, buf, count, offset) : failWith<ssize_t>(-1);
}

extern "C" ssize_t __wrap_write(int fd, const void* buf, size_t count)
{
    switch (decide(Call::Write)) {
    case Verdict::Pass:
        return __real_write(fd, buf, count);
    case Verdict::Short:
        // A count of 9 writes 4 bytes and returns what the real write answers. A count of 1 has no
        // nonzero half, so it fails with EIO.
        if (count > 1)
            return __real_write(fd, buf, count / 2);
        return failWith<ssize_t>(-1);
    case Verdict::Fail:
        break;
    }
    return failWith<ssize_t>(-1);
}

extern "C" int __wrap_fsync(int fd)
{
    return decide(Call::Fsync) == Verdict::Pass ? __real_fsync(fd) : failWith(-1);
}

extern "C" int __wrap_fdatasync(int fd)
{
    return decide(Call::Fdatasync) == Verdict::Pass ? __real_fdatasync(fd) : failWith(-1);
}

extern "C" int __wrap_rename(const char* from, const char* to)
{
    return decide(Call::Rename) == Verdict::Pass ? __real_rename(from, to) : failWith(-1);
}

extern "C" int __wrap_renameat(int fromDir, const char* from, int toDir, const char* to)
{
    return decide(Call::Renameat) == Verdict::Pass ? __real_renameat(fromDir, from, toDir, to) : failWith(-1);
}

extern "C" int __wrap_ftruncate(int fd, off_t length)
{
    return decide(Call::Ftruncate) == Verdict::Pass ? __real_ftruncate(fd, length) : failWith(-1);
}

extern "C" int __wrap_unlink(const char* path)
{
    return decide(Call::Unlink) == Verdict::Pass ? __real_unlink(path) : failWith(-1);
}
