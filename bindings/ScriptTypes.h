#pragma once

struct lua_State;

// The type names the binding runtime knows: every script class plus the
// argument and result types that have no table of their own.
const char* const* scriptTypeNames(int* count);

// Creates the metatables of every type name and of its "const " form, the
// first counting as the second. Once per state, before any class is entered.
void registerScriptTypes(lua_State* L);
