#include "bindings/LuaScriptHandle.h"

#include <cstdio>
#include <utility>

#include "bindings/LuaProtectedCall.h"
#include "bindings/ScriptClassTables.h"
#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "bindings/ToluaFix.h"
#include "core/QXLifetime.h"
#include "core/QXObject.h"
#include "core/ScriptClassName.h"
#include "tolua++.h"

namespace {

}  // namespace

// Whether typeName belongs to the event records' hierarchy: its class table
// shares the userdata table of QXEvent, the hierarchy's root.
bool LuaScriptHandle::isEventClass(lua_State* L, const char* typeName)
{
    luaL_getmetatable(L, typeName);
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

namespace {

// Whether name has a class table in this state.
bool isRegisteredType(lua_State* L, const char* name)
{
    luaL_getmetatable(L, name);
    const bool known = lua_istable(L, -1);
    lua_pop(L, 1);
    return known;
}

// The class the argument is pushed as: the caller's name when the state
// knows it; for an engine object's record the runtime does not know (a class
// scripts never see), its nearest base that the state knows. Null when none.
const char* knownClass(lua_State* L, const char* argClass)
{
    if (!argClass || !*argClass)
        return nullptr;
    if (isRegisteredType(L, argClass))
        return argClass;
    // The registered identity, not the record's fields: a script may reach
    // a record, never what the engine registered it as.
    const ScriptClassName::Identity* identity = ScriptClassName::identityOf(ScriptClassName::recordNamed(argClass));
    while (identity && identity->parent) {
        identity = ScriptClassName::identityOf(identity->parent);
        if (identity && isRegisteredType(L, identity->name.c_str()))
            return identity->name.c_str();
    }
    return nullptr;
}

// Whether a value of class actual may be used as a base: the same class, or
// base is among the bases the runtime recorded for actual (as the runtime's
// own argument test reads them).
bool isKindOf(lua_State* L, const char* actual, const std::string& base)
{
    return base == actual || ScriptClassTables::recordedBase(L, actual, base.c_str());
}

}  // namespace

LuaScriptHandle::LuaScriptHandle(lua_State* L, int refId, std::string typeName)
    : QXFunction::ScriptHandle(refId, std::move(typeName), L), mState(L)
{
    if (ScriptHost::isOpen(L)) {
        toluafixPushFunction(L, refId);
        mFunctionId = reinterpret_cast<std::intptr_t>(lua_isfunction(L, -1) ? lua_topointer(L, -1) : nullptr);
        lua_pop(L, 1);
    }
}

LuaScriptHandle::~LuaScriptHandle()
{
    // Engine objects may outlive the state at exit; a closed state has
    // nothing left to release.
    if (ScriptHost::isOpen(mState))
        toluafixRemoveFunction(mState, refId);
}

void LuaScriptHandle::executeTyped(void* arg, const char* argClass)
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
    // The script's type name is only a wish: the value goes as the class it
    // is, or as one of that class's bases the script asked for. A record of
    // another class read through the wished name would be read out of bounds.
    // A function that names no type receives plain data, as it always did.
    const char* pushed = nullptr;
    bool transientArgument = false;
    if (arg && !typeName.empty()) {
        const char* className = argClass ? argClass : "";
        if (!mClassKnown || mArgClass != className) {
            const char* actual = knownClass(L, className);
            mArgClass = className;
            mPushedClass = !actual ? "" : isKindOf(L, actual, typeName) ? typeName : actual;
            // Event records live only for their dispatch: the script value
            // is cleared once the function returns, so a record kept by the
            // script is never read after its producer has reused or freed
            // the memory (nor mistaken for an earlier record at that address).
            mTransient = actual && isEventClass(L, actual);
            mClassKnown = true;
        }
        pushed = mPushedClass.empty() ? nullptr : mPushedClass.c_str();
        transientArgument = mTransient;
    }
    if (!arg)
        lua_pushnil(L);
    else if (pushed)
        tolua_pushusertype(L, arg, pushed);
    else
        lua_pushlightuserdata(L, arg);
    // The call may release this handle (a listener that deletes its own
    // scheduled call or dispatcher): nothing of it is read afterwards.
    // The engine is inside whatever fired this call: deletes wait for it.
    QXLifetime::CallScope inside;
    if (luaCallWithTraceback(L, 1, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        std::printf("[LUA ERROR] %s\n", luaConsoleText(message).c_str());
    }
    lua_settop(L, top);
    if (transientArgument)
        ScriptObjectTracker::forgetValue(L, arg, "QXEvent");
}

std::string LuaScriptHandle::valueClass(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return std::string();
    lua_rawget(L, LUA_REGISTRYINDEX);
    std::string name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    if (name.empty())
        return name;
    if (QXObject* object = ScriptObjectTracker::objectAt(L, tolua_touserdata(L, index, nullptr)))
        return scriptClassOf(object, name.c_str());
    return name;
}
