#include "bindings/ScriptClassInheritance.h"

#include <lua.hpp>

namespace {

// Whether the key at 2 is a name a base may answer for.
bool isInheritedName(lua_State* L)
{
    if (lua_type(L, 2) != LUA_TSTRING)
        return false;
    const char* name = lua_tostring(L, 2);
    return name[0] != '.';
}

// Pushes the function stored under the key (at 2) in the accessor table
// named accessors (".get" or ".set") of the class table on top, and answers
// whether there is one; nothing is left pushed when there is none.
bool pushAccessor(lua_State* L, const char* accessors)
{
    lua_pushstring(L, accessors);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_iscfunction(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

// Replaces the class table on top by its base; false at a root, whose table
// is then popped.
bool stepToBase(lua_State* L)
{
    const bool found = lua_getmetatable(L, -1) != 0;
    lua_remove(L, found ? -2 : -1);
    return found;
}

}  // namespace

int ScriptClassInheritance::index(lua_State* L)
{
    lua_settop(L, 2);
    if (!isInheritedName(L)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, 1);
    // Each base, as the runtime reads a class: its members, then its
    // variables. A static variable's getter takes no argument.
    while (stepToBase(L)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 1);
        if (pushAccessor(L, ".get")) {
            lua_call(L, 0, 1);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

bool ScriptClassInheritance::assign(lua_State* L)
{
    lua_settop(L, 3);
    if (!isInheritedName(L))
        return false;
    lua_pushvalue(L, 1);
    while (stepToBase(L)) {
        // The nearest base that knows the name decides: a member or a
        // read-only variable leaves the assignment to the class table itself,
        // as the runtime does for a class's own read-only variables.
        if (pushAccessor(L, ".set")) {
            // Setters take the table assigned through and the value, as the
            // runtime calls a class's own.
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 3);
            lua_call(L, 2, 0);
            lua_settop(L, 3);
            return true;
        }
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        const bool known = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (known || pushAccessor(L, ".get"))
            break;
    }
    lua_settop(L, 3);
    return false;
}
