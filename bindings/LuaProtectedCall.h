#pragma once

struct lua_State;

#include "core/LuaTraceback.h"

// Calls the function below nargs arguments on the stack with
// luaTracebackHandler as message handler; the handler is removed again.
int luaCallWithTraceback(lua_State* L, int nargs, int nresults);

#include <string>

// An error text as printed on the console after "[LUA ERROR] ". The console
// of this build is UTF-8, the scripts' own encoding, so quoted runs pass
// through unchanged.
std::string luaConsoleText(const char* message);
