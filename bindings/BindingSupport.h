#pragma once

// Shared by the generated binding packages.

#include "bindings/ToluaFix.h"

// The generator copies this keyword into the declarations it writes for
// free functions bound as members; it has no meaning to the compiler. Those
// functions live in namespace scriptapi under their script names (the
// generator names the C function in its error texts); each package opens the
// namespace in its generated source only, with a "$using namespace" line.
#define tolua_outside

// A Lua function argument arrives as its function-reference id.
typedef int LUA_FUNCTION;
