#pragma once

#include "bindings/ScriptClasses.h"

struct lua_State;

// The render classes of the script API with base, collector and constants.
ScriptClassGroup renderClassTables();

// The package that enters them; the first of the area.
int tolua_render_class_tables_open(lua_State* L);
