#pragma once

struct lua_State;
struct tolua_Error;

// The function-reference registry: engine objects hold Lua functions by an
// integer id. Ids come from one counter for the whole process, start at 1
// and are not handed out again while the count lasts, so a stale id cannot
// reach another function; past the last int the count starts again from 1,
// passing over the ids still in use.

// Creates the registry tables of the state.
void toluafixInit(lua_State* L);
// Stores the value at stack index 2 under a new id and returns it.
int toluafixAddFunction(lua_State* L);
// Pushes the function stored under id, or nil.
void toluafixPushFunction(lua_State* L, int refId);
void toluafixRemoveFunction(lua_State* L, int refId);
// Argument test of LUA_FUNCTION parameters: at least two values on the stack
// and a function at index 2; otherwise the error record names "[not function]".
int toluafixCheckFunction(lua_State* L, int lo, const char* type, int def, tolua_Error* err);
// Conversion of LUA_FUNCTION parameters (the generated wrappers' form).
int toluafixRefFunction(lua_State* L, int lo, int def);
// The last id handed out (0 before the first).
int toluafixLastId();
// Sets where the count goes on from: tests reach the end of the id range
// without making two billion functions.
void toluafixSetLastId(int refId);
