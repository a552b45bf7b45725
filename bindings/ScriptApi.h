#pragma once

class EngineModules;
struct lua_State;

// Builds the client script API into L: the binding runtime and the 164 type
// names, then every script package the binding areas entered in modules, in
// their order: each area's class tables (with base, collector and constants)
// and the packages of their members. Once per client state, after the
// standard libraries and the function-reference tables exist. Returns 1.
int registerScriptApi(lua_State* L, const EngineModules& modules);

// The number of class tables entered into L.
int scriptClassCount(lua_State* L);
