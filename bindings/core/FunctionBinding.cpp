// QXFunction: a Lua function as an engine callable value.
// Ownership: a value made by new stays until the script hands it to the
// collector (tolua.takeownership); new_local and the call form are collected,
// which drops one reference of the handle. Engine holders keep their own
// references, so callbacks already registered survive the script value.
//
// Written by hand: new takes the Lua function itself and turns it into a
// reference id and a platform handle, which the generator cannot express.

#include <string>

#include "bindings/GuardedRegistration.h"
#include "bindings/LuaScriptHandle.h"
#include "bindings/ScriptHost.h"
#include "bindings/ScriptOwnership.h"
#include "bindings/ToluaFix.h"
#include "core/QXFunction.h"
#include "platform/win32/QXPlatform.h"
#include "tolua++.h"

namespace {

const void* registryOf(lua_State* L)
{
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    const void* registry = lua_topointer(L, -1);
    lua_pop(L, 1);
    return registry;
}

// A function made inside a coroutine arrives on the coroutine's own thread,
// which ends (or is collected) long before the handle does, and which the
// host does not know as its state. The reference lives in the registry that
// every thread of the state shares, so the handle belongs to the client
// state itself, like one made outside a coroutine.
lua_State* handleState(lua_State* L)
{
    lua_State* host = ScriptHost::state();
    if (host && host != L && registryOf(host) == registryOf(L))
        return host;
    return L;
}

QXFunction::Handle* makeScriptHandle(lua_State* L, int refId, const std::string& typeName)
{
    if (QXPlatform::instance) {
        if (QXFunction::Handle* handle = QXPlatform::instance->createScriptHandle(refId, typeName.c_str()))
            return handle;
    }
    return new LuaScriptHandle(L, refId, typeName);
}

int construct(lua_State* L, bool collected)
{
    tolua_Error err;
    if (!tolua_isusertable(L, 1, "QXFunction", 0, &err) ||
        (tolua_isvaluenil(L, 2, &err) || !toluafixCheckFunction(L, 2, "LUA_FUNCTION", 0, &err)) ||
        !tolua_isstring(L, 3, 1, &err) || !tolua_isnoobj(L, 4, &err)) {
        tolua_error(L, "#ferror in function 'new'.", &err);
        return 0;
    }
    const int refId = toluafixAddFunction(L);
    // An explicit nil type name means none, like an absent one.
    const char* typeName = tolua_tostring(L, 3, "");
    auto* function = new QXFunction(makeScriptHandle(handleState(L), refId, typeName ? typeName : ""));
    ScriptOwnership::pushConstructed(L, function, "QXFunction", collected);
    return 1;
}

int functionNew(lua_State* L)
{
    return construct(L, false);
}

int functionNewLocal(lua_State* L)
{
    return construct(L, true);
}

// Pushes the userdata-by-address table every event class shares.
void pushEventValues(lua_State* L)
{
    luaL_getmetatable(L, "QXEvent");
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
}

// Sets the entry of address in that table to the value at index (nil when
// index is 0). Only when the entry is what expected says (nil for 0).
void swapEventValue(lua_State* L, void* address, int expected, int index)
{
    pushEventValues(L);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, address);
        lua_rawget(L, -2);
        const bool matches = expected ? lua_rawequal(L, -1, expected) != 0 : lua_isnil(L, -1);
        lua_pop(L, 1);
        if (matches) {
            lua_pushlightuserdata(L, address);
            if (index)
                lua_pushvalue(L, index);
            else
                lua_pushnil(L);
            lua_rawset(L, -3);
        }
    }
    lua_pop(L, 1);
}

int functionExecute(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXFunction", 0, &err) || !tolua_isuserdata(L, 2, 1, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        tolua_error(L, "#ferror in function 'execute'.", &err);
        return 0;
    }
    auto* self = static_cast<QXFunction*>(tolua_tousertype(L, 1, nullptr));
    void* data = tolua_touserdata(L, 2, nullptr);
    if (!self)
        tolua_error(L, "invalid 'self' in function 'execute'", nullptr);
    const std::string dataClass = LuaScriptHandle::valueClass(L, 2);
    // Scripts never make events: an event value in hand is the one a
    // dispatch still running pushed, and that dispatch clears it when it
    // ends. The call made here gets a value of its own, cleared when it
    // returns, and leaves the script's one as it was.
    const bool heldEvent = data && !dataClass.empty() && LuaScriptHandle::isEventClass(L, dataClass.c_str());
    if (heldEvent)
        swapEventValue(L, data, 2, 0);
    self->execute(data, dataClass.empty() ? nullptr : dataClass.c_str());
    if (heldEvent)
        swapEventValue(L, data, 0, 2);
    return 0;
}

}  // namespace

int tolua_core_function_open(lua_State* L)
{
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "QXFunction");
    guardedregistration::function<&functionNew>(L, "new");
    guardedregistration::function<&functionNewLocal>(L, "new_local");
    guardedregistration::function<&functionNewLocal>(L, ".call");
    guardedregistration::function<&functionExecute>(L, "execute");
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
