#include "core/QXRandomScript.h"

#include <cmath>

#include <lua.hpp>

#include "core/QXRandom.h"
#include "core/ScriptCallGuard.h"
#include "core/ScriptNumber.h"

namespace {

// As the standard library's math.random over a 15-bit generator: with no
// argument a number in [0, 1), with m an integer in [1, m], with m and n an
// integer in [m, n].
int random(lua_State* L)
{
    const lua_Number r =
        static_cast<lua_Number>(QXRandom::next() % QXRandom::MAX) / static_cast<lua_Number>(QXRandom::MAX);
    switch (lua_gettop(L)) {
    case 0:
        lua_pushnumber(L, r);
        break;
    case 1: {
        const int upper = ScriptNumber::toInteger<int>(luaL_checknumber(L, 1));
        luaL_argcheck(L, 1 <= upper, 1, "interval is empty");
        lua_pushnumber(L, std::floor(r * upper) + 1);
        break;
    }
    case 2: {
        const int lower = ScriptNumber::toInteger<int>(luaL_checknumber(L, 1));
        const int upper = ScriptNumber::toInteger<int>(luaL_checknumber(L, 2));
        luaL_argcheck(L, lower <= upper, 2, "interval is empty");
        // In doubles: upper - lower may not fit an int.
        const lua_Number span = static_cast<lua_Number>(upper) - static_cast<lua_Number>(lower) + 1;
        lua_pushnumber(L, std::floor(r * span) + lower);
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

int randomseed(lua_State* L)
{
    QXRandom::seed(static_cast<uint32_t>(ScriptNumber::toInteger<int>(luaL_checknumber(L, 1))));
    return 0;
}

}  // namespace

void QXRandomScript::install(lua_State* L)
{
    lua_getglobal(L, "math");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    ScriptCallGuard::push<&random>(L, "random");
    lua_setfield(L, -2, "random");
    ScriptCallGuard::push<&randomseed>(L, "randomseed");
    lua_setfield(L, -2, "randomseed");
    lua_pop(L, 1);
}
