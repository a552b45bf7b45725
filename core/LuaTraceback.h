#pragma once

struct lua_State;

// Message handler of every protected call into a script state, client or
// server: the message with debug.traceback's stack text (level 2), or the
// message unchanged when debug or debug.traceback is missing.
int luaTracebackHandler(lua_State* L);
