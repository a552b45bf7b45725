/*
 * Builds weak-keyed tables and caches them in the registry, so repeated requests for a key share
 * one.
 */
#include "bindings/ScriptWeakTables.h"

#include <lua.hpp>

namespace ScriptWeakTables {

void pushNew(lua_State* L)
{
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
}

void pushRegistered(lua_State* L, const char* key)
{
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    pushNew(L);
    // lua_setfield pops this copy, leaving the original as the result.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}

}  // namespace ScriptWeakTables
