#pragma once

#include "bindings/ScriptClasses.h"

struct lua_State;

// The particles classes of the script API with base, collector and constants.
ScriptClassGroup particlesClassTables();

// The package that enters them; the first of the area.
int tolua_particles_class_tables_open(lua_State* L);
