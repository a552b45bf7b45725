#include "bindings/LuaProtectedCall.h"

#include <lua.hpp>

#include "core/QXUtils.h"
#include "core/ScriptCallGuard.h"

namespace {

// The handler is made once per state and kept in the registry, so a call does
// not allocate a new closure each time.
const char kHandlerKey = 0;

void pushHandler(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kHandlerKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1))
        return;
    lua_pop(L, 1);
    ScriptCallGuard::push<&luaTracebackHandler>(L, "traceback");
    lua_pushlightuserdata(L, const_cast<char*>(&kHandlerKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

int luaCallWithTraceback(lua_State* L, int nargs, int nresults)
{
    const int base = lua_gettop(L) - nargs;
    pushHandler(L);
    lua_insert(L, base);
    const int status = lua_pcall(L, nargs, nresults, base);
    lua_remove(L, base);
    return status;
}

std::string luaConsoleText(const char* message)
{
    return QXUtils::debugText(message ? message : "", [](const std::string& text) { return text; });
}
