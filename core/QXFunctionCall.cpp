#include "core/QXFunctionCall.h"

#include "core/QXScheduler.h"
#include "core/ScriptNumber.h"

QX_DEFINE_TYPE(QXFunctionCall, QXAnimatable)

void QXFunctionCall::refresh()
{
    const float runningTime = QXScheduler::instance() ? QXScheduler::instance()->runningTime : 0.0f;
    nextTimeMs = ScriptNumber::toInteger<int>(static_cast<float>(intervalMs) + runningTime);
}

void QXFunctionCall::advance(float /*ms*/)
{
    // A watched argument that is gone goes as nil.
    handler.execute(argIsObject && !argObject ? nullptr : arg, argClass.empty() ? nullptr : argClass.c_str());
}

void QXFunctionCall::watchArg(QXObject* object)
{
    argObject.reset(object);
    argIsObject = object != nullptr;
}
