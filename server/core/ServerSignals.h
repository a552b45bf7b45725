#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

// What the console thread and the client's main thread hand to the logic
// loop. Flags are atomics (the writer releases, the loop acquires); command
// texts are copied into a small locked queue, so a later console line can
// neither overwrite nor tear a command the loop has not taken yet.
class ServerSignals {
public:
    enum State : int32_t { NOT_RUNNING = 0, RUNNING = 1, STOP_REQUESTED = 2 };

    std::atomic<int32_t> serverState{NOT_RUNNING};
    std::atomic<bool> saveRequested{false};
    std::atomic<bool> restartRequested{false};
    std::atomic<bool> quitRequested{false};
    std::atomic<bool> hotUpdateRequested{false};

    // How a stopper tells a slow save from a stuck one: the logic loop
    // advances the count every turn and the document store on every call a
    // script makes, so a script that saves is seen moving while one caught
    // in a loop of its own is not. Read by the stopping thread only.
    std::atomic<uint64_t> progress{0};
    void noteProgress() { progress.fetch_add(1, std::memory_order_relaxed); }
    // Set by a stopper whose wait has run past its cap: while the stop is
    // still pending, the server state's instruction hook raises an error in
    // whatever script runs, so the loop gets back to its save steps and
    // ends instead of the process ending mid-save. scriptInterrupted tells
    // the stopper that a script was actually cut off.
    std::atomic<bool> interruptRequested{false};
    std::atomic<bool> scriptInterrupted{false};
    bool interruptPending() const
    {
        return interruptRequested.load(std::memory_order_acquire) &&
               serverState.load(std::memory_order_acquire) == STOP_REQUESTED;
    }

    // A console can only outrun a loop turning every millisecond when the
    // script is busy; the reader then waits for room rather than dropping
    // lines.
    static constexpr size_t MAX_PENDING_COMMANDS = 64;

    // Waits while the queue is full; false once the queue is closed (the
    // console is being stopped), in which case the text is dropped.
    bool pushCommand(std::string text);
    bool popCommand(std::string& text);
    // Wakes and refuses every waiting and later push until the next reset.
    void closeCommands();

    void reset();

    // Cuts the logic loop's idle wait short. Every hand-over to the loop
    // (console lines, stop requests, incoming messages) ends with a wake, so
    // an idle loop can wait for its next timer instead of waking every
    // millisecond.
    void wake();
    // Waits until woken or the time-out passes; consumes a pending wake.
    void waitForWake(std::chrono::microseconds timeout);

private:
    std::mutex mWakeLock;
    std::condition_variable mWakeCondition;
    bool mWakePending = false;

    std::mutex mCommandLock;
    std::condition_variable mCommandRoom;
    std::deque<std::string> mCommands;
    bool mCommandsClosed = false;
};
