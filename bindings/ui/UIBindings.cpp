/*
 * Expands one package list twice, first to declare the open functions, then to hand them to the
 * engine's modules.
 */
#include "bindings/ui/UIBindings.h"

#include "bindings/display/DisplayBindings.h"
#include "core/EngineModules.h"
#include "ui/UIModule.h"

struct lua_State;

// The area's packages, in the order bindings/ui/CMakeLists.txt lists them:
// each defines tolua_<name>_open.
#define QX_SCRIPT_PACKAGE(name) int tolua_##name##_open(lua_State* L);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE

void registerUIBindings(EngineModules& modules)
{
    // Where enter answers false, nothing below is registered.
    if (!modules.enter("bindings_ui"))
        return;
    registerDisplayBindings(modules);
    registerUIModule(modules);
// An entry foo becomes addScriptPackage("foo", &tolua_foo_open).
#define QX_SCRIPT_PACKAGE(name) modules.addScriptPackage(#name, &tolua_##name##_open);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE
}
