#pragma once

#include "bindings/ScriptClasses.h"

struct lua_State;

// The UI classes of the script API with base, collector and constants.
ScriptClassGroup uiClassTables();

// The package that enters them; the first of the area.
int tolua_ui_class_tables_open(lua_State* L);
