#pragma once

#include "bindings/BindingSupport.h"
#include "core/QXAnimatable.h"
#include "core/QXFunction.h"
#include "core/QXFunctionCall.h"
#include "core/QXScheduler.h"

// Free functions bound as members or statics; named as the script sees them
// so that their error texts name the script function.
namespace scriptapi {

inline QXAnimatable* repeatCall(QXScheduler* scheduler, QXFunction handler, int intervalMs, int repeatCount, void* data)
{
    return scheduler->repeatCall(handler, intervalMs, repeatCount, data);
}

inline QXAnimatable* delayCall(QXScheduler* scheduler, QXFunction handler, int delayMs, void* data)
{
    return scheduler->delayCall(handler, delayMs, data);
}

// nil passes the argument test of an object pointer; the scheduler's set must
// never hold a null entry, so such a call does nothing.
inline void addAnimatable(QXScheduler* scheduler, QXAnimatable* object)
{
    if (object)
        scheduler->addAnimatable(object);
}

inline void removeAnimatable(QXScheduler* scheduler, QXAnimatable* object)
{
    if (object)
        scheduler->removeAnimatable(object);
}

}  // namespace scriptapi
