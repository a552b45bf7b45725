#pragma once

#include "lua.h"

#include <string>

class DBValue;

// Conversions between server-script values and document trees. Errors are
// raised as Lua errors (Lua is built as C++, so they unwind as exceptions and
// partly built trees are freed).
//
// Script to tree: Lua sequences become objects keyed "1" ... "n"; other
// tables keep their string keys and write integral number keys in decimal.
// A table with a metatable field "__oid" is an object id: its [1] string.
// Functions, userdata, threads and nil are skipped.

// Members of `object` from the table at `index`; false when it is not a table.
bool luaTableToDocument(lua_State* L, int index, DBValue& object);
// The value at `index` stored in `object` under `key`.
void luaValueToMember(lua_State* L, const std::string& key, int index, DBValue& object);
// n when the table at `index` holds exactly the keys 1 ... n (n > 0), else 0.
int luaSequenceLength(lua_State* L, int index);

// Tree to script: scalars are pushed; arrays and objects fill the table on
// top of the stack, merging into what it holds (keys made only of digits, or
// empty, become number keys again).
void pushDocumentValue(lua_State* L, const DBValue& value);
void fillTableFromObject(lua_State* L, const DBValue& object);
void fillTableFromArray(lua_State* L, const DBValue& array);
