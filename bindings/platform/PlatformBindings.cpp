/*
 * Registers the platform layer's script packages with the module registry, after the core bindings
 * and the socket module. One package list, included twice under different macros, yields both the
 * open-function declarations and the addScriptPackage calls, so the two can't drift apart.
 */
#include "bindings/platform/PlatformBindings.h"

#include "bindings/core/CoreBindings.h"
#include "core/EngineModules.h"
#include "platform/socket/SocketModule.h"

struct lua_State;

// The area's packages, in the order bindings/platform/CMakeLists.txt lists them:
// each defines tolua_<name>_open.
#define QX_SCRIPT_PACKAGE(name) int tolua_##name##_open(lua_State* L);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE

void registerPlatformBindings(EngineModules& modules)
{
    // A refused entry skips the whole body, so the area's packages are not added a second time.
    if (!modules.enter("bindings_platform"))
        return;
    registerCoreBindings(modules);
    registerSocketModule(modules);
#define QX_SCRIPT_PACKAGE(name) modules.addScriptPackage(#name, &tolua_##name##_open);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE
}
