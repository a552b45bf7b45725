#pragma once

// Lua strings are byte strings: a text crosses the script boundary with its
// length, so a zero byte inside it (a byte array's contents, a packet's
// payload) is kept rather than ending the text there. The generated packages
// are rewritten to call these in place of the runtime's std::string
// conversions, which go through the C string (see tolua_hooks.lua).

#include <cstdlib>
#include <string>

#include <tolua++.h>

namespace scriptapi {

inline void pushByteString(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
}

// The argument at index as a byte string; def (which may be null, read as an
// empty text) where the argument is absent.
inline std::string toByteString(lua_State* L, int index, const char* def)
{
    if (lua_gettop(L) < std::abs(index))
        return def ? std::string(def) : std::string();
    std::size_t length = 0;
    const char* bytes = lua_tolstring(L, index, &length);
    if (!bytes)
        return def ? std::string(def) : std::string();
    return std::string(bytes, length);
}

}  // namespace scriptapi
