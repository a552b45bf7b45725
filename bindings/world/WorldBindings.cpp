/*
 * Enters the world area's script packages into the module list. Once the enter check has passed,
 * the display and model areas come first, then the story collectors are handed over, and last a
 * package is added for each entry of ScriptPackages.inc, in its order.
 */
#include "bindings/world/WorldBindings.h"

#include <tolua++.h>

#include "bindings/ScriptCollectors.h"
#include "bindings/display/DisplayBindings.h"
#include "bindings/model/ModelBindings.h"
#include "core/EngineModules.h"
#include "world/story/QXStoryEvent.h"
#include "world/story/QXStoryNode.h"

struct lua_State;

// The area's packages, in the order bindings/world/CMakeLists.txt lists them:
// each defines tolua_<name>_open.
#define QX_SCRIPT_PACKAGE(name) int tolua_##name##_open(lua_State* L);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE

namespace {

template <class T>
int collectRecord(lua_State* L)
{
    void** slot = static_cast<void**>(lua_touserdata(L, 1));
    // The userdata holds a pointer to the record, not the record; with no slot or a null record,
    // delete does nothing.
    delete static_cast<T*>(slot ? *slot : nullptr);
    return 0;
}

}  // namespace

void registerWorldBindings(EngineModules& modules)
{
    if (!modules.enter("bindings_world"))
        return;
    registerDisplayBindings(modules);
    registerModelBindings(modules);
    setStoryCollectors(&collectRecord<QXStoryNode>, &collectRecord<QXStoryEvent>);
#define QX_SCRIPT_PACKAGE(name) modules.addScriptPackage(#name, &tolua_##name##_open);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE
}
