#pragma once

// Shared by the generated binding packages.

#include <cmath>
#include <limits>
#include <type_traits>

#include "bindings/ToluaFix.h"
#include "tolua++.h"

// The generator copies this keyword into the declarations it writes for
// free functions bound as members; it has no meaning to the compiler. Those
// functions live in namespace scriptapi under their script names (the
// generator names the C function in its error texts); each package opens the
// namespace in its generated source only, with a "$using namespace" line.
#define tolua_outside

// A Lua function argument arrives as its function-reference id.
typedef int LUA_FUNCTION;

// Integers from scripts saturate: a number beyond the target type's range
// stops at the range's end, NaN gives 0, and fractions are cut toward zero
// (2.9 gives 2, -2.9 gives -2). A package opts in by declaring an integer
// argument, result or field as QXScriptInt or QXScriptUInt: the generator
// (bindings/tolua_hooks.lua) treats both as numbers and converts through
// tolua_tointeger below, whose value becomes the declared type.
typedef int QXScriptInt;
typedef unsigned int QXScriptUInt;

struct QXScriptInteger {
    lua_Number value;

    template <class T, class = std::enable_if_t<std::is_integral<T>::value>>
    operator T() const
    {
        using Limits = std::numeric_limits<T>;
        if (std::isnan(value))
            return 0;
        if (value <= static_cast<lua_Number>(Limits::min()))
            return Limits::min();
        if (value >= static_cast<lua_Number>(Limits::max()))
            return Limits::max();
        return static_cast<T>(value);
    }
};

inline QXScriptInteger tolua_tointeger(lua_State* L, int narg, lua_Number def)
{
    return QXScriptInteger{tolua_tonumber(L, narg, def)};
}

inline int tolua_isinteger(lua_State* L, int lo, int def, tolua_Error* err)
{
    return tolua_isnumber(L, lo, def, err);
}

inline void tolua_pushinteger(lua_State* L, lua_Number value)
{
    tolua_pushnumber(L, value);
}
