/*
 * Fills the given EngineModules with the entries of the engine's libraries, then the script
 * bindings, then the server modules, after setting the path converter that file access goes
 * through. App's constructor runs it before adding its own program-warming service and handing the
 * same object to the platform, the asset queue and the stage. The client script state later
 * registers its script API from that object, so the packages it is to hold must be entered by
 * then.
 */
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
#include "character/CharacterModule.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "core/NativePath.h"
#include "display/DisplayModule.h"
#include "effects/EffectsModule.h"
#include "model/ModelModule.h"
#include "particles/ParticlesModule.h"
#include "platform/browser/BrowserModule.h"
#include "platform/socket/SocketModule.h"
#include "render/RenderModule.h"
#include "render/scene/RenderSceneModule.h"
#include "server/db/DBModule.h"
#include "server/link/ServerLinkModule.h"
#include "server/world/ServerWorldModule.h"
#include "ui/UIModule.h"
#include "win32/Io.h"
#include "world/WorldModule.h"
#include "world/story/StoryModule.h"

void registerEngineModules(EngineModules& modules)
{
    // Both script states open their files through core, below the code
    // page: they take the platform's one path converter.
    NativePath::install(&Win32Shim_NativePath);
    registerCoreModule(modules);
    registerSocketModule(modules);
    registerAssetsModule(modules);
    registerRenderModule(modules);
    registerDisplayModule(modules);
    registerRenderSceneModule(modules);
    registerBrowserModule(modules);
    registerModelModule(modules);
    registerCharacterModule(modules);
    registerWorldModule(modules);
    registerParticlesModule(modules);
    registerEffectsModule(modules);
    registerUIModule(modules);
    registerStoryModule(modules);
    // The script API, area by area in the class order.
    registerCoreBindings(modules);
    registerRenderBindings(modules);
    registerDisplayBindings(modules);
    registerPlatformBindings(modules);
    registerModelBindings(modules);
    registerParticlesBindings(modules);
    registerWorldBindings(modules);
    registerUIBindings(modules);
    // App::serverOptions() takes the server's script packages out of this same object, but not
    // before the start file has arrived, when these calls have long returned.
    registerServerDBModule(modules);
    registerServerLinkModule(modules);
    registerServerWorldModule(modules);
}
