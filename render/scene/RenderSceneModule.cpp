/*
 * Connects the 3D draws to the display layer through a pass list and two function pointers, so
 * that layer can call them without including their headers.
 */
#include "render/scene/RenderSceneModule.h"

#include "core/EngineModules.h"
#include "display/QXGlowRecord.h"
#include "render/QXMapPasses.h"
#include "render/scene/QXGlowDraw.h"
#include "render/scene/QXMapCycle.h"

void registerRenderSceneModule(EngineModules& modules)
{
    if (!modules.enter("render_scene"))
        return;
    // One cycle per process, however many module sets (tests) register.
    static const int cycle = QXMapPasses::passes().add(&updateOffscreenMaps);
    (void)cycle;
    // A further module set stores the same two pointers again, so these need no once-only guard.
    QXGlowRecord::drawGlowEntity = &QXGlowDraw::drawGlow;
    QXGlowRecord::drawGhostEntity = &QXGlowDraw::drawGhost;
}
