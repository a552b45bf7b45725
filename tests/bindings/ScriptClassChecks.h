#pragma once

#include <string>

#include "bindings/ScriptClasses.h"

struct lua_State;

// The classes of group, as L holds them, whose collector (in the metatable of
// the type or of its const form) is not the engine's collector of their kind:
// one line each, empty when every class has its own.
std::string collectorMismatches(lua_State* L, ScriptClassGroup group);
