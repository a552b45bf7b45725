#pragma once

#include "lua.h"

// Registers the thirteen database and cursor globals (_CreateDB ... _CountCursor)
// in the server's Lua state.
void registerDBScriptApi(lua_State* L);
