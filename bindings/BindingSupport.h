#pragma once

// Shared by the generated binding packages.

#include <tolua++.h>

#include "bindings/ToluaFix.h"
#include "core/ScriptNumber.h"

// The generator copies this keyword into the declarations it writes for
// free functions bound as members; it has no meaning to the compiler. Those
// functions live in namespace scriptapi under their script names (the
// generator names the C function in its error texts); each package opens the
// namespace in its generated source only, with a "$using namespace" line.
#define tolua_outside

// A Lua function argument arrives as its function-reference id.
typedef int LUA_FUNCTION;

// Number arguments and fields as the generated wrappers take them (the
// generator hooks write these in place of a cast of tolua_tonumber), so a
// script number converted to an integer saturates instead of overflowing.
template <typename T>
inline T scriptNumberArg(lua_State* L, int index, lua_Number def)
{
    return ScriptNumber::to<T>(tolua_tonumber(L, index, def));
}

template <typename T>
inline T scriptNumberField(lua_State* L, int lo, int index, lua_Number def)
{
    return ScriptNumber::to<T>(tolua_tofieldnumber(L, lo, index, def));
}
