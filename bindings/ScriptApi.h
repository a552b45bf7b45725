#pragma once

class EngineModules;
struct lua_State;

// Builds the whole client script API into L: the binding runtime, the 164
// type names, every class table with its base, collector and constants, then
// the members of every script package the libraries entered in modules, in
// their order. Once per client state, after the standard libraries and the
// function-reference tables exist. Returns 1.
int registerScriptApi(lua_State* L, const EngineModules& modules);

// The number of class tables the API enters.
int scriptClassCount();
