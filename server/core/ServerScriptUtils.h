#pragma once

#include "core/LuaTraceback.h"

#include <string>

struct lua_State;
class Server;

// Small natives of the server state: clocks, _print, _convert, and the
// message handler every protected call uses.
class ServerScriptUtils {
public:
    static constexpr int PRINT_CAPACITY = 65535;

    static void registerGlobals(lua_State* L, Server* server);
    // Message handler: debug.traceback(message, 2) when available, shared
    // with the client state.
    static int luaTracebackHandler(lua_State* L) { return ::luaTracebackHandler(L); }
    // A registry reference to the current value of a global (nil included).
    static int refGlobal(lua_State* L, const char* name);
    // The error value at index as text; neither text nor number gives "".
    static std::string errorText(lua_State* L, int index);
};
