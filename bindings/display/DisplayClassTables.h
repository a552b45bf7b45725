#pragma once

#include "bindings/ScriptClasses.h"

struct lua_State;

// The display classes of the script API with base, collector and constants.
ScriptClassGroup displayClassTables();

// The package that enters them; the first of the area.
int tolua_display_class_tables_open(lua_State* L);
