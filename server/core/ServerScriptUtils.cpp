/*
 * Gives server scripts their globals for time, printing and text conversion, and gives the engine
 * helpers for holding script functions and reading error messages. Each global is a closure
 * carrying its Server as a light userdata upvalue, which the functions read back to reach that
 * run's clock, output and code page.
 */
#include "server/core/ServerScriptUtils.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <lua.hpp>

#include "server/core/ConsoleCodePage.h"
#include "server/core/Server.h"
#include "server/core/ServerArgs.h"
#include "server/core/ValueFormatter.h"

namespace {

Server* serverOf(lua_State* L)
{
    // Valid only inside closures made by setClosure, which puts the server in upvalue 1.
    return static_cast<Server*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int currentTime(lua_State* L)
{
    lua_pushnumber(L, static_cast<lua_Number>(static_cast<uint32_t>(serverOf(L)->serverTime())));
    return 1;
}

int currentOSTime(lua_State* L)
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Wall-clock time, so unlike _CurrentTime it can jump when the system clock is set.
    lua_pushnumber(L, static_cast<lua_Number>(ms));
    return 1;
}

int print(lua_State* L)
{
    std::vector<char> buffer(ServerScriptUtils::PRINT_CAPACITY + 1);
    const int length = ValueFormatter::format(buffer.data(), ServerScriptUtils::PRINT_CAPACITY, false, 1, L);
    if (length < 0)
        return 0;
    FILE* out = serverOf(L)->out();
    // Written by length, so a NUL byte in the text doesn't end the line early.
    std::fwrite(buffer.data(), 1, static_cast<size_t>(length), out);
    std::fputc('\n', out);
    std::fflush(out);
    return 0;
}

int convert(lua_State* L)
{
    // Checked first, so a second argument that isn't a number raises an error whatever the first
    // one is. The value is truncated: 0.5 counts as 0.
    const bool toAnsi = ServerArgs::toInteger(luaL_checknumber(L, 2)) != 0;
    // Numbers pass this test as well and are converted as their text. Other types return no
    // result, as does text over the limit.
    if (!lua_isstring(L, 1))
        return 0;
    // The text ends at its first NUL byte, as the client's convert reads it.
    const char* text = lua_tostring(L, 1);
    const size_t length = std::strlen(text);
    if (length > ConsoleCodePage::MAX_CONVERTED)
        return 0;
    const std::string result = serverOf(L)->codePage().convert(std::string(text, length), toAnsi);
    lua_pushlstring(L, result.data(), result.size());
    return 1;
}

void setClosure(lua_State* L, Server* server, lua_CFunction fn, const char* name)
{
    // Lua doesn't own a light userdata, so the server must outlive the state.
    lua_pushlightuserdata(L, server);
    lua_pushcclosure(L, fn, 1);
    lua_setglobal(L, name);
}

}  // namespace

void ServerScriptUtils::registerGlobals(lua_State* L, Server* server)
{
    setClosure(L, server, convert, "_convert");
    setClosure(L, server, print, "_print");
    setClosure(L, server, currentTime, "_CurrentTime");
    setClosure(L, server, currentOSTime, "_CurrentOSTime");
}

int ServerScriptUtils::refGlobal(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    // Pops the value and pins it: assigning the global later doesn't change what the reference
    // yields. A missing global gives LUA_REFNIL, which reads back as nil.
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

std::string ServerScriptUtils::errorText(lua_State* L, int index)
{
    // An error value such as a table gives an empty text. Otherwise the result is a copy, still
    // good after the caller pops the message.
    if (!lua_isstring(L, index))
        return std::string();
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}
