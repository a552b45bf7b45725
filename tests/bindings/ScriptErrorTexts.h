#pragma once

// The error texts of the binding convention, as the wrappers raise them, and
// a way to read the raw error a chunk raised: for the tables of bad calls.

#include <string>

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
