#pragma once

#include "bindings/ScriptClasses.h"

struct lua_State;

// The world classes of the script API with base, collector and constants.
ScriptClassGroup worldClassTables();

// The package that enters them; the first of the area.
int tolua_world_class_tables_open(lua_State* L);
