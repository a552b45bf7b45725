#pragma once

#include <exception>
#include <new>
#include <string>

#include <lua.hpp>

// Wraps a server script function so that no engine exception crosses into
// Lua unconverted: the C++ build of Lua would take it for one of its own
// errors and unwind with whatever lies on the stack as the message (an empty
// one, as a rule). An allocation failure becomes the error Lua gives for its
// own, "not enough memory"; any other exception its text. Script errors
// raised inside pass through untouched.
template <lua_CFunction F>
int scriptGuarded(lua_State* L)
{
    std::string message;
    try {
        return F(L);
    } catch (const std::bad_alloc&) {
        message = "not enough memory";
    } catch (const std::exception& e) {
        message = e.what();
    }
    // Raised outside the handlers: the error is an exception of its own.
    return luaL_error(L, "%s", message.c_str());
}
