#include "character/QXCallTimer.h"

#include "core/QXFunctionCall.h"
#include "core/QXScheduler.h"

QXCallTimer::~QXCallTimer()
{
    *mAlive = false;
    stop();
}

bool QXCallTimer::start(const QXFunction& handler, int intervalMs, int repeatCount)
{
    stop();
    QXScheduler* scheduler = QXScheduler::instance();
    if (!scheduler)
        return false;
    mHandler = handler;
    mCall = scheduler->repeatCall(QXFunction::fromMethod(this, &QXCallTimer::fire), intervalMs, repeatCount, nullptr);
    return mCall.get() != nullptr;
}

void QXCallTimer::stop()
{
    QXFunctionCall* call = mCall.get();
    mCall.reset();
    if (!call)
        return;
    if (mFiring) {
        // The scheduler deletes the call once this firing returns.
        call->repeatCount = 1;
        call->handler = QXFunction();
        return;
    }
    delete call;
}

void QXCallTimer::fire(void* /*arg*/)
{
    QXFunctionCall* firing = mCall.get();
    // A copy: the handler may stop or restart this timer.
    QXFunction handler = mHandler;
    std::shared_ptr<bool> alive = mAlive;
    const bool outer = mFiring;
    mFiring = true;
    handler.execute(nullptr);
    if (!*alive)
        return;
    mFiring = outer;
    // A once-only call is deleted by the scheduler after this firing.
    if (firing && mCall.get() == firing && firing->repeatCount == 1)
        mCall.reset();
}
