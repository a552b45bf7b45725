#pragma once

struct lua_State;

// Message handler of every protected call into the client state: the
// message with debug.traceback's stack text (level 2), or the message
// unchanged when debug or debug.traceback is missing.
int luaTracebackHandler(lua_State* L);

// Calls the function below nargs arguments on the stack with
// luaTracebackHandler as message handler; the handler is removed again.
int luaCallWithTraceback(lua_State* L, int nargs, int nresults);

#include <string>

// An error text as printed on the console after "[LUA ERROR] ". The console
// of this build is UTF-8, the scripts' own encoding, so quoted runs pass
// through unchanged.
std::string luaConsoleText(const char* message);
