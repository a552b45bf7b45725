#pragma once

// The error texts of the binding convention, as the wrappers raise them, a
// way to read the raw error a chunk raised, and the check of a table of bad
// calls.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

// The raw error value of a chunk run without a message handler; "" when it ran.
inline std::string errorOf(lua_State* L, const std::string& code)
{
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no text)";
        lua_pop(L, 1);
        return message;
    }
    return "";
}

inline std::string argumentError(const std::string& function, int position, const std::string& given,
                                 const std::string& expected)
{
    return "error in function '" + function + "'.\n     argument #" + std::to_string(position) + " is '" + given +
           "'; '" + expected + "' expected.\n";
}

inline std::string assignmentError(const std::string& given, const std::string& expected)
{
    return "invalid type in variable assignment.\n     value is '" + given + "'; '" + expected + "' expected.\n";
}

inline std::string selfError(const std::string& function)
{
    return "invalid 'self' in function '" + function + "'";
}

inline std::string variableSelfError(const std::string& variable)
{
    return "invalid 'self' in accessing variable '" + variable + "'";
}

// A call that must fail: `function` called with `arguments` (Lua text)
// raises exactly `expected`.
struct BadCall {
    const char* function;
    const char* arguments;
    std::string expected;
};

// Makes each call through pcall itself, so no script line comes before the
// text (a wrapper's error names its caller's line when that is a script),
// and compares the raw error.
inline void expectBadCalls(lua_State* L, const std::vector<BadCall>& calls)
{
    for (const BadCall& c : calls) {
        const std::string code = std::string("local ok, message = pcall(") + c.function + (*c.arguments ? ", " : "") +
                                 c.arguments + ")\n" + "assert(not ok, 'no error')\n" + "error(message, 0)";
        EXPECT_EQ(errorOf(L, code), c.expected) << c.function << "(" << c.arguments << ")";
    }
}
