#pragma once

#include <cstdint>

#include <lua.hpp>

#include "core/ScriptNumber.h"

// Number arguments of the server's script functions, truncated to integers
// with the engine's saturating conversion (NaN gives 0, out-of-range values
// their type's limit), so no script value makes the conversion undefined.
class ServerArgs {
public:
    static int64_t toInteger(lua_Number value) { return ScriptNumber::toInteger<int64_t>(value); }

    static int checkInt(lua_State* L, int index) { return ScriptNumber::toInteger<int>(luaL_checknumber(L, index)); }
};
