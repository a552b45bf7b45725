// The interpreter's file loading, read through ScriptSource so that
// loadfile, dofile, require, the main script and the server scripts all find
// scripts in the start pack first when one was loaded.
#pragma once

#include <cstddef>

struct lua_State;

namespace LuaScriptLoader {

// Drop-in for luaL_loadfile: loads the script at path as a chunk named
// "@path" and returns the lua_load status (or LUA_ERRFILE with the message on
// the stack). A null path reads nothing and fails with "cannot read".
int loadFile(lua_State* L, const char* path);

// The module path search of require: tries each template of package.<field>
// with "?" replaced by the module name (dots become directory separators).
// Returns the first candidate that opens, pushed on the stack; otherwise
// pushes the collected "\n\tno file '...'" text and returns null.
const char* findScriptFile(lua_State* L, const char* name, const char* field);

// Replaces the state's loadfile, dofile and require's Lua-file searcher with
// the versions above. Call after luaL_openlibs.
void install(lua_State* L);

}  // namespace LuaScriptLoader
