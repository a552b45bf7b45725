#include "core/QXFunctionCall.h"

#include "core/QXScheduler.h"

QX_DEFINE_TYPE(QXFunctionCall, QXAnimatable)

void QXFunctionCall::refresh()
{
    const float runningTime = QXScheduler::instance() ? QXScheduler::instance()->runningTime : 0.0f;
    nextTimeMs = static_cast<int>(static_cast<float>(intervalMs) + runningTime);
}

void QXFunctionCall::advance(float /*ms*/)
{
    handler.execute(arg);
}
