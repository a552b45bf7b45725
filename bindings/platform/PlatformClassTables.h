#pragma once

#include "bindings/ScriptClasses.h"

struct lua_State;

// The platform classes of the script API with base, collector and constants.
ScriptClassGroup platformClassTables();

// The package that enters them; the first of the area.
int tolua_platform_class_tables_open(lua_State* L);
