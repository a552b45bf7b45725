#pragma once

struct lua_State;

// Reads of the class tables the binding runtime registers. Class tables never
// change once registered, so what these answer for a class holds for the
// whole life of the state.
namespace ScriptClassTables {

// Whether the value at index belongs to the engine object hierarchy: its
// class shares QXObject's userdata table.
bool isEngineObject(lua_State* L, int index);

// Whether base is among the bases the runtime recorded for the class named
// actual, as the runtime's own argument test reads them (the class itself is
// not among its bases).
bool recordedBase(lua_State* L, const char* actual, const char* base);

}  // namespace ScriptClassTables
