/*
 * Answers questions about a value's class from metatables and the registry. All table reads are
 * raw, so no metamethod runs, and both functions leave the Lua stack at its old height.
 */
#include "bindings/ScriptClassTables.h"

#include "tolua++.h"

namespace ScriptClassTables {

bool isEngineObject(lua_State* L, int index)
{
    if (!lua_getmetatable(L, index))
        return false;
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, -2);
    luaL_getmetatable(L, "QXObject");
    bool engine = false;
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        // Here -1 is QXObject's table and -3 the value's. The nil test matters because two missing
        // tables would compare equal.
        engine = !lua_isnil(L, -1) && lua_rawequal(L, -1, -3);
        lua_pop(L, 1);
    }
    lua_pop(L, 3);
    return engine;
}

bool recordedBase(lua_State* L, const char* actual, const char* base)
{
    const int top = lua_gettop(L);
    lua_pushstring(L, "tolua_super");
    lua_rawget(L, LUA_REGISTRYINDEX);
    luaL_getmetatable(L, actual);
    bool kind = false;
    if (lua_istable(L, -2) && lua_istable(L, -1)) {
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushstring(L, base);
            lua_rawget(L, -2);
            kind = lua_toboolean(L, -1) != 0;
        }
    }
    lua_settop(L, top);
    return kind;
}

}  // namespace ScriptClassTables
