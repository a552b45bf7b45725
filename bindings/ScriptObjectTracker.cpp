#include "bindings/ScriptObjectTracker.h"

#include "bindings/ScriptHost.h"
#include "bindings/ScriptOwnership.h"
#include "bindings/ScriptReferences.h"
#include "core/QXObject.h"
#include "tolua++.h"

namespace {

void onObjectDestroyed(QXObject* object)
{
    if (lua_State* L = ScriptHost::state()) {
        ScriptObjectTracker::forget(L, object);
        return;
    }
    // While the state closes, its collectors free what the script held, and
    // a free may take other objects with it (a scene its lamps' markers):
    // a value of one of those, still waiting for its collector, must not
    // reach the freed object. Only the registration and the value's slot
    // are cleared; no script runs.
    if (lua_State* L = ScriptHost::closingState())
        ScriptObjectTracker::forgetValue(L, object, "QXObject");
}

// Clears the entry of address in the userdata-by-address table on top of the
// stack (left there).
void clearEntry(lua_State* L, void* address)
{
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, address);
        lua_rawget(L, -2);
        if (void** slot = static_cast<void**>(lua_touserdata(L, -1)))
            *slot = nullptr;
        lua_pop(L, 1);
        // A later object at the same address gets a fresh userdata.
        lua_pushlightuserdata(L, address);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
}

// Every class shares the userdata-by-address table of its hierarchy's root
// (QXObject's for all engine objects). Types without a class table of their
// own (meshes, skeletons, packs) use the runtime's common table instead.
void clearUserdata(lua_State* L, void* address, const char* rootType)
{
    luaL_getmetatable(L, rootType);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        clearEntry(L, address);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, LUA_REGISTRYINDEX);
    clearEntry(L, address);
    lua_pop(L, 1);
}

void dropCollection(lua_State* L, void* address)
{
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, address);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

// Values kept alive for engine objects that hold them by address:
// holder address -> value.
const char kAnchorsKey = 0;

void pushAnchors(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kAnchorsKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, const_cast<char*>(&kAnchorsKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void dropAnchors(lua_State* L, void* holder)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kAnchorsKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, holder);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

}  // namespace

void ScriptObjectTracker::install()
{
    static const int observer = QXObject::destroyObservers().add(&onObjectDestroyed);
    (void)observer;
}

void ScriptObjectTracker::adopt(lua_State* L, QXObject* object)
{
    if (!L || !object)
        return;
    dropCollection(L, static_cast<void*>(object));
    ScriptOwnership::forgetMadeAt(L, static_cast<void*>(object), "QXObject");
}

void ScriptObjectTracker::adoptValue(lua_State* L, void* address, const char* type)
{
    if (!L || !address)
        return;
    dropCollection(L, address);
    ScriptOwnership::forgetMadeAt(L, address, type);
}

void ScriptObjectTracker::forget(lua_State* L, QXObject* object)
{
    forgetValue(L, static_cast<void*>(object), "QXObject");
    dropAnchors(L, object);
}

QXObject* ScriptObjectTracker::objectAt(lua_State* L, void* address)
{
    if (!L || !address)
        return nullptr;
    QXObject* found = nullptr;
    luaL_getmetatable(L, "QXObject");
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, address);
            lua_rawget(L, -2);
            if (void** slot = static_cast<void**>(lua_touserdata(L, -1)))
                found = static_cast<QXObject*>(*slot);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return found;
}

void ScriptObjectTracker::anchor(lua_State* L, QXObject* holder, int index)
{
    if (!L || !holder)
        return;
    const int value = lua_gettop(L) >= index && index > 0 ? index : 0;
    if (!value || !lua_isuserdata(L, value))
        return;
    pushAnchors(L);
    lua_pushlightuserdata(L, holder);
    lua_pushvalue(L, value);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void ScriptObjectTracker::forgetValue(lua_State* L, void* address, const char* rootType)
{
    clearUserdata(L, address, rootType);
    dropCollection(L, address);
    ScriptReferences::forgetReferences(L, address);
}
