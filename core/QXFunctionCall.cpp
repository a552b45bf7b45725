/*
 * Computes when a delayed call is next due and fires its handler with the stored argument.
 */
#include "core/QXFunctionCall.h"

#include "core/QXScheduler.h"
#include "core/ScriptNumber.h"

QX_DEFINE_TYPE(QXFunctionCall, QXAnimatable)

void QXFunctionCall::refresh()
{
    const double runningTime = QXScheduler::instance() ? QXScheduler::instance()->runningTime : 0.0;
    nextTimeMs = ScriptNumber::toInteger<int64_t>(static_cast<double>(intervalMs) + runningTime);
}

void QXFunctionCall::advance(float /*ms*/)
{
    // A watched argument that is gone goes as nil.
    handler.execute(argIsObject && !argObject ? nullptr : arg, argClass.empty() ? nullptr : argClass.c_str());
}

void QXFunctionCall::watchArg(QXObject* object)
{
    argObject.reset(object);
    // The flag tells a deleted object from none ever watched, since the weak reference is empty in
    // both cases.
    argIsObject = object != nullptr;
}
