#pragma once

#include "lua.h"

class DBStore;

// Registers the thirteen database and cursor globals (_CreateDB ... _CountCursor)
// in the server's Lua state.
void registerDBScriptApi(lua_State* L);

// The store a handle made by _CreateDB holds, the handle at index; null for
// any other value and for a destroyed handle. Raises no error.
DBStore* dbStoreAt(lua_State* L, int index);

// Asks every connected store of the state to fold its journal into its
// database file (the save signal): the folds run on the fold thread, one
// after another, so the signal's turn does not wait for them.
void foldDBStores(lua_State* L);
