#pragma once

#include "server/db/DBLoadBudget.h"

#include "lua.h"

#include <cstddef>

class DBStore;

// The most the state's open cursors hold in copies together: as much as one
// database's tree, so any one find fits. Past it _FindDB first collects the
// cursors the script dropped, then raises a script error.
constexpr size_t kDBMaxCursorBytes = DBLoadBudget::kMaxTreeBytes;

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

// What the state's open cursors hold in copies; a bound below
// kDBMaxCursorBytes (tests).
size_t dbCursorBytes(lua_State* L);
void setDBCursorBound(lua_State* L, size_t bytes);
