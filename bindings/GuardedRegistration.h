#pragma once

// The class-member registrations of the script API, each through
// ScriptCallGuard: the generated packages are rewritten to call these (see
// tolua_hooks.lua) and the members written by hand call them directly.

#include <tolua++.h>

#include "core/ScriptCallGuard.h"

namespace guardedregistration {

// tolua_function(L, name, F), guarded.
template <lua_CFunction F>
inline void function(lua_State* L, const char* name)
{
    ScriptCallGuard::noteName(&ScriptCallGuard::guarded<F>, name);
    tolua_function(L, name, &ScriptCallGuard::guarded<F>);
}

// tolua_variable(L, name, Get, Set), guarded; Set is nullptr for a variable
// scripts only read.
template <lua_CFunction Get, lua_CFunction Set>
inline void variable(lua_State* L, const char* name)
{
    ScriptCallGuard::noteName(&ScriptCallGuard::guarded<Get>, name);
    lua_CFunction set = nullptr;
    if constexpr (Set != nullptr) {
        ScriptCallGuard::noteName(&ScriptCallGuard::guarded<Set>, name);
        set = &ScriptCallGuard::guarded<Set>;
    }
    tolua_variable(L, name, &ScriptCallGuard::guarded<Get>, set);
}

}  // namespace guardedregistration
