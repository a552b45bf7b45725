#include "bindings/LuaScriptHandle.h"

#include <cstdio>
#include <utility>

#include "bindings/LuaProtectedCall.h"
#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "bindings/ToluaFix.h"
#include "core/QXLifetime.h"
#include "tolua++.h"

namespace {

// Whether typeName belongs to the event records' hierarchy: its class table
// shares the userdata table of QXEvent, the hierarchy's root.
bool isEventType(lua_State* L, const std::string& typeName)
{
    if (typeName.empty())
        return false;
    luaL_getmetatable(L, typeName.c_str());
    luaL_getmetatable(L, "QXEvent");
    bool same = false;
    if (lua_istable(L, -1) && lua_istable(L, -2)) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -4);
        same = !lua_isnil(L, -1) && lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
    }
    lua_pop(L, 2);
    return same;
}

// The type name is the script's own text; the runtime cannot push a value
// under a name it has no metatable for.
bool isRegisteredType(lua_State* L, const std::string& typeName)
{
    luaL_getmetatable(L, typeName.c_str());
    const bool known = lua_istable(L, -1);
    lua_pop(L, 1);
    return known;
}

}  // namespace

LuaScriptHandle::LuaScriptHandle(lua_State* L, int refId, std::string typeName)
    : QXFunction::ScriptHandle(refId, std::move(typeName), L), mState(L)
{
    mTransientArgument = ScriptHost::isOpen(L) && isEventType(L, this->typeName);
}

LuaScriptHandle::~LuaScriptHandle()
{
    // Engine objects may outlive the state at exit; a closed state has
    // nothing left to release.
    if (ScriptHost::isOpen(mState))
        toluafixRemoveFunction(mState, refId);
}

void LuaScriptHandle::execute(void* arg)
{
    lua_State* L = mState;
    if (!ScriptHost::isOpen(L))
        return;
    const int top = lua_gettop(L);
    toluafixPushFunction(L, refId);
    if (!lua_isfunction(L, -1)) {
        std::printf("[LUA ERROR] function refid '%d' does not reference a Lua function", refId);
        lua_settop(L, top);
        return;
    }
    if (!typeName.empty() && isRegisteredType(L, typeName))
        tolua_pushusertype(L, arg, typeName.c_str());
    else if (arg)
        lua_pushlightuserdata(L, arg);
    else
        lua_pushnil(L);
    // The call may release this handle (a listener that deletes its own
    // scheduled call or dispatcher): nothing of it is read afterwards.
    const bool transientArgument = mTransientArgument;
    // The engine is inside whatever fired this call: deletes wait for it.
    QXLifetime::CallScope inside;
    if (luaCallWithTraceback(L, 1, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        std::printf("[LUA ERROR] %s\n", luaConsoleText(message).c_str());
    }
    lua_settop(L, top);
    if (transientArgument && arg)
        ScriptObjectTracker::forgetValue(L, arg, "QXEvent");
}

std::intptr_t LuaScriptHandle::functionId() const
{
    lua_State* L = mState;
    if (!ScriptHost::isOpen(L))
        return 0;
    toluafixPushFunction(L, refId);
    const void* address = lua_isfunction(L, -1) ? lua_topointer(L, -1) : nullptr;
    lua_pop(L, 1);
    return reinterpret_cast<std::intptr_t>(address);
}
