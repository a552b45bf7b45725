#pragma once

#include "bindings/BindingSupport.h"
#include "bindings/LuaScriptHandle.h"
#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "core/QXAnimatable.h"
#include "core/QXFunction.h"
#include "core/QXFunctionCall.h"
#include "core/QXScheduler.h"

// Free functions bound as members or statics; named as the script sees them
// so that their error texts name the script function.
namespace scriptapi {

// The data value a call hands its handler when it fires: an engine object is
// held weakly (a deleted one arrives as nil), any other value the collector
// owns is kept alive for as long as the call lives. An event record lives
// only for its dispatch, so the call would fire on memory its producer has
// reused: it arrives as nil, as a kept record reads as deleted.
inline QXAnimatable* holdCallData(QXFunctionCall* call, void* data, int dataIndex)
{
    lua_State* L = ScriptHost::state();
    if (!call || !data || !L)
        return call;
    call->argClass = LuaScriptHandle::valueClass(L, dataIndex);
    if (!call->argClass.empty() && LuaScriptHandle::isEventClass(L, call->argClass.c_str())) {
        call->arg = nullptr;
        call->argClass.clear();
        return call;
    }
    if (QXObject* object = ScriptObjectTracker::objectAt(L, data))
        call->watchArg(object);
    else
        ScriptObjectTracker::anchor(L, call, dataIndex);
    return call;
}

inline QXAnimatable* repeatCall(QXScheduler* scheduler, QXFunction handler, int intervalMs, int repeatCount, void* data)
{
    return holdCallData(scheduler->repeatCall(handler, intervalMs, repeatCount, data), data, 5);
}

inline QXAnimatable* delayCall(QXScheduler* scheduler, QXFunction handler, int delayMs, void* data)
{
    return holdCallData(scheduler->delayCall(handler, delayMs, data), data, 4);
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
