#include "app/EngineComposition.h"

#include "assets/AssetsModule.h"
#include "bindings/core/CoreBindings.h"
#include "bindings/display/DisplayBindings.h"
#include "bindings/model/ModelBindings.h"
#include "bindings/particles/ParticlesBindings.h"
#include "bindings/platform/PlatformBindings.h"
#include "bindings/render/RenderBindings.h"
#include "bindings/ui/UIBindings.h"
#include "bindings/world/WorldBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "display/DisplayModule.h"
#include "render/RenderModule.h"
#include "server/db/DBModule.h"
#include "ui/UIModule.h"

void registerEngineModules(EngineModules& modules)
{
    registerCoreModule(modules);
    registerAssetsModule(modules);
    registerRenderModule(modules);
    registerDisplayModule(modules);
    registerUIModule(modules);
    // The script API, area by area in the class order.
    registerCoreBindings(modules);
    registerRenderBindings(modules);
    registerDisplayBindings(modules);
    registerPlatformBindings(modules);
    registerModelBindings(modules);
    registerParticlesBindings(modules);
    registerWorldBindings(modules);
    registerUIBindings(modules);
    registerServerDBModule(modules);
}
