#include "bindings/particles/ParticlesBindings.h"

#include "bindings/ScriptCollectors.h"
#include "bindings/model/ModelBindings.h"
#include "core/EngineModules.h"
#include "effects/EffectsModule.h"

struct lua_State;

// The area's packages, in the order bindings/particles/CMakeLists.txt lists them:
// each defines tolua_<name>_open.
int collectKeyframe(lua_State* L);
#define QX_SCRIPT_PACKAGE(name) int tolua_##name##_open(lua_State* L);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE

void registerParticlesBindings(EngineModules& modules)
{
    if (!modules.enter("bindings_particles"))
        return;
    registerModelBindings(modules);
    registerEffectsModule(modules);
    // Before the class tables are entered: their keyframe classes take it.
    setKeyframeCollector(&collectKeyframe);
#define QX_SCRIPT_PACKAGE(name) modules.addScriptPackage(#name, &tolua_##name##_open);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE
}
