#include "core/ScriptCallGuard.h"

#include <cstring>
#include <unordered_map>

namespace {

// Only the main thread runs script states' C functions and registers them.
std::unordered_map<lua_CFunction, const char*>& names()
{
    static std::unordered_map<lua_CFunction, const char*> map;
    return map;
}

// The text of the last non-allocation exception, copied out of the handler
// into storage that needs no allocation.
constexpr std::size_t kTextSize = 256;
char gText[kTextSize];

}  // namespace

void ScriptCallGuard::noteName(lua_CFunction guardedFunction, const char* name)
{
    names().emplace(guardedFunction, name);
}

bool ScriptCallGuard::isGuarded(lua_CFunction function)
{
    return names().count(function) != 0;
}

void ScriptCallGuard::keepText(const char* text) noexcept
{
    std::strncpy(gText, text ? text : "", kTextSize - 1);
    gText[kTextSize - 1] = '\0';
}

int ScriptCallGuard::raise(lua_State* L, Failure failure, lua_CFunction guardedFunction)
{
    // The lookup allocates nothing; a name noted at registration is a
    // literal that lives as long as the process.
    const auto found = names().find(guardedFunction);
    const char* name = found != names().end() ? found->second : "?";
    if (failure == Failure::Memory)
        return luaL_error(L, "not enough memory for %s", name);
    return luaL_error(L, "%s: %s", name, gText);
}
