#pragma once

#include <memory>

#include "core/QXFunction.h"
#include "core/QXWeakRef.h"

class QXFunctionCall;

// One scheduler call that its holder may start again or stop at any time,
// also from inside its own firing. The scheduler owns the call; the holder
// keeps it weakly, so a call the scheduler already deleted is never touched.
class QXCallTimer {
public:
    QXCallTimer() = default;
    ~QXCallTimer();
    QXCallTimer(const QXCallTimer&) = delete;
    QXCallTimer& operator=(const QXCallTimer&) = delete;

    // Stops a running call, then calls handler every intervalMs, repeatCount
    // times (0: until stopped). False without a scheduler.
    bool start(const QXFunction& handler, int intervalMs, int repeatCount);
    // The call leaves the scheduler; a firing in progress finishes first.
    void stop();
    bool running() const { return mCall.get() != nullptr; }
    QXFunctionCall* call() const { return mCall.get(); }

private:
    void fire(void* arg);

    QXWeakRef<QXFunctionCall> mCall;
    QXFunction mHandler;
    bool mFiring = false;
    // Cleared by the destructor: a handler may delete the timer's holder.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
