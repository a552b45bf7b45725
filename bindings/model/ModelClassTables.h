#pragma once

#include "bindings/ScriptClasses.h"

struct lua_State;

// The model classes of the script API with base, collector and constants.
ScriptClassGroup modelClassTables();

// The package that enters them; the first of the area.
int tolua_model_class_tables_open(lua_State* L);
