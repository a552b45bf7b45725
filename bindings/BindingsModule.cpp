#include "bindings/BindingsModule.h"

#include "core/EngineModules.h"

// Each binding package (generated from its .pkg, or written by hand where the
// generator cannot express a member) defines tolua_<name>_open; the build
// lists them in ScriptPackages.inc in their order.
#define QX_SCRIPT_PACKAGE(name) int tolua_##name##_open(lua_State* L);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE

void registerBindingsModule(EngineModules& modules)
{
    if (!modules.enter("bindings"))
        return;
#define QX_SCRIPT_PACKAGE(name) modules.addScriptPackage(#name, &tolua_##name##_open);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE
}
