#pragma once

struct lua_State;

// Tables whose keys do not keep their values alive: what the bindings note
// about script values (made by `new`, kept beside a value, cached per class)
// goes when the value does.
namespace ScriptWeakTables {

// Pushes a new table with weak keys.
void pushNew(lua_State* L);
// Pushes the weak-keyed table the registry holds under key, made on first
// use.
void pushRegistered(lua_State* L, const char* key);

}  // namespace ScriptWeakTables
