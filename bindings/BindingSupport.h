#pragma once

// Shared by the generated binding packages.

#include "bindings/ToluaFix.h"

// The generator copies this keyword into the declarations it writes for
// free functions bound as members; it has no meaning to the compiler.
#define tolua_outside

// A Lua function argument arrives as its function-reference id.
typedef int LUA_FUNCTION;
