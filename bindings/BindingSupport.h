#pragma once

// Shared by the generated binding packages.

#include <cmath>
#include <limits>
#include <type_traits>

#include <tolua++.h>

#include "bindings/ScriptOwnership.h"
#include "bindings/ScriptReferences.h"
#include "bindings/ScriptTypeRecords.h"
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

// A script number as a parameter or field of type T. A signed integer
// saturates instead of overflowing; an unsigned one keeps the low 32 bits of
// the truncated value, so a colour written as -1 is opaque white
// (0xFFFFFFFF), not 0; floating types take the value.
template <typename T>
inline T scriptNumberAs(lua_Number value)
{
    using Plain = std::remove_cv_t<T>;
    if constexpr (std::is_integral<Plain>::value && std::is_unsigned<Plain>::value && !std::is_same<Plain, bool>::value)
        return static_cast<Plain>(ScriptNumber::toUint32(value));
    else
        return ScriptNumber::to<T>(value);
}

// The parameter type of an index that names an element to look up (a
// position in a list or among a container's children, a matrix element, a
// frustum plane): a number as an int, except that NaN names no element. It
// becomes INT_MIN, which every lookup refuses; saturated like other integers
// it would be 0, the first element. Packages declare such parameters as
// ScriptIndex (the generator hooks take it for a number).
enum ScriptIndex : int {};

template <>
inline ScriptIndex scriptNumberAs<ScriptIndex>(lua_Number value)
{
    if (std::isnan(value))
        return static_cast<ScriptIndex>(std::numeric_limits<int>::min());
    return static_cast<ScriptIndex>(ScriptNumber::toInteger<int>(value));
}

// The test of an argument or assigned value taken by value or by reference:
// nil fails, as in the runtime's own test, and so does a value whose object
// was deleted (its userdata holds a null pointer), which the wrapper would
// otherwise read through.
inline int scriptValueMissing(lua_State* L, int lo, tolua_Error* err)
{
    if (tolua_isvaluenil(L, lo, err))
        return 1;
    if (lua_type(L, lo) == LUA_TUSERDATA) {
        void* const* slot = static_cast<void* const*>(lua_touserdata(L, lo));
        if (slot && !*slot) {
            err->index = lo;
            err->array = 0;
            err->type = "[not deleted]";
            return 1;
        }
    }
    return 0;
}

// The test of an object argument or assigned object (every position after
// self or the class table): the runtime's own test, and a value whose object
// was deleted fails it as "[not deleted]" rather than reaching the member as
// a null pointer, which for an optional argument would mean "none". The
// generator hooks write this in place of the runtime's test; the wrappers
// written by hand call it too.
inline int scriptObjectArg(lua_State* L, int lo, const char* type, int def, tolua_Error* err)
{
    if (!tolua_isusertype(L, lo, type, def, err))
        return 0;
    if (lua_type(L, lo) == LUA_TUSERDATA) {
        void* const* slot = static_cast<void* const*>(lua_touserdata(L, lo));
        if (slot && !*slot) {
            err->index = lo;
            err->array = 0;
            err->type = "[not deleted]";
            return 0;
        }
    }
    return 1;
}

// Number arguments and fields as the generated wrappers take them: the
// generator hooks write these in place of a cast of tolua_tonumber.
template <typename T>
inline T scriptNumberArg(lua_State* L, int index, lua_Number def)
{
    return scriptNumberAs<T>(tolua_tonumber(L, index, def));
}

template <typename T>
inline T scriptNumberField(lua_State* L, int lo, int index, lua_Number def)
{
    return scriptNumberAs<T>(tolua_tofieldnumber(L, lo, index, def));
}
