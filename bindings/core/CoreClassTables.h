#pragma once

#include "bindings/ScriptClasses.h"

struct lua_State;

// The core classes of the script API with base, collector and constants.
ScriptClassGroup coreClassTables();

// The package that enters them; the first of the area.
int tolua_core_class_tables_open(lua_State* L);
