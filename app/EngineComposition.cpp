#include "app/EngineComposition.h"

#include "assets/AssetsModule.h"
#include "bindings/BindingsModule.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "display/DisplayModule.h"
#include "render/RenderModule.h"
#include "server/db/DBModule.h"

void registerEngineModules(EngineModules& modules)
{
    registerCoreModule(modules);
    registerAssetsModule(modules);
    registerRenderModule(modules);
    registerDisplayModule(modules);
    registerBindingsModule(modules);
    registerServerDBModule(modules);
}
