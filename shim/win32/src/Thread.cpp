/*
 * Runs start routines on detached threads and makes them waitable through a handle. CreateThread
 * gives the handle and the running thread a share each in one ThreadState; the thread stores its
 * exit code there and wakes the waiters, and the wait and exit-code calls read it under the same
 * mutex. Closing the handle gives up only its own share, so the thread runs on.
 */
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "win32/WinBase.h"

namespace {

// Shared between the handle and the running thread, so either may go first.
struct ThreadState {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // What GetExitCodeThread reports until the routine has returned.
    DWORD exitCode = STILL_ACTIVE;
};

struct ThreadHandle {
    static constexpr unsigned kMagic = 0x54485244u;
    unsigned magic = kMagic;
    std::shared_ptr<ThreadState> state;
};

ThreadHandle* asThread(HANDLE handle)
{
    auto* thread = static_cast<ThreadHandle*>(handle);
    return thread && thread->magic == ThreadHandle::kMagic ? thread : nullptr;
}

}  // namespace

HANDLE CreateThread(void* attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId)
{
    if (!start)
        return nullptr;
    auto* handle = new ThreadHandle();
    handle->state = std::make_shared<ThreadState>();
    std::shared_ptr<ThreadState> state = handle->state;
    try {
        std::thread([state, start, parameter]() {
            DWORD code = start(parameter);
            // The routine has run without the lock. Code and flag change together under it, so
            // whoever sees done also sees the final code.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->exitCode = code;
            state->done = true;
            state->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread was started, so the handle has no other user.
        delete handle;
        return nullptr;
    }
    if (threadId)
        *threadId = 0;
    return handle;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    ThreadHandle* thread = asThread(handle);
    if (!thread)
        return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(thread->state->mutex);
    // done stays true, so a wait on a finished thread returns at once, however often it is
    // repeated; the test also filters out spurious wake-ups. A wait of 0 milliseconds merely
    // polls.
    auto isDone = [&] { return thread->state->done; };
    if (milliseconds == INFINITE) {
        thread->state->finished.wait(lock, isDone);
        return WAIT_OBJECT_0;
    }
    return thread->state->finished.wait_for(lock, std::chrono::milliseconds(milliseconds), isDone) ? WAIT_OBJECT_0
                                                                                                   : WAIT_TIMEOUT;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode)
{
    ThreadHandle* thread = asThread(handle);
    if (!thread || !exitCode)
        return FALSE;
    std::lock_guard<std::mutex> lock(thread->state->mutex);
    *exitCode = thread->state->exitCode;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    ThreadHandle* thread = asThread(handle);
    if (!thread)
        return FALSE;
    thread->magic = 0;
    delete thread;
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(syscall(SYS_gettid));
}
