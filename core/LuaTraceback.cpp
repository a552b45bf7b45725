/*
 * Adds a stack trace to a script error by calling the state's own debug.traceback.
 */
#include "core/LuaTraceback.h"

#include <lua.hpp>

int luaTracebackHandler(lua_State* L)
{
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_getfield(L, -1, "traceback");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return 1;
    }
    lua_pushvalue(L, 1);
    // Level 1 would be this handler itself, so the trace starts one level above it.
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}
