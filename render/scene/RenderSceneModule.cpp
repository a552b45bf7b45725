#include "render/scene/RenderSceneModule.h"

#include "core/EngineModules.h"
#include "display/QXGlowRecord.h"
#include "model/QXMovable.h"
#include "render/QXMapPasses.h"
#include "render/scene/QXGlowDraw.h"
#include "render/scene/QXMapCycle.h"
#include "render/scene/QXMovableDraw.h"

void registerRenderSceneModule(EngineModules& modules)
{
    if (!modules.enter("render_scene"))
        return;
    // One cycle per process, however many module sets (tests) register.
    static const int cycle = QXMapPasses::passes().add(&updateOffscreenMaps);
    (void)cycle;
    QXMovable::sDraw = &QXMovableDraw::draw;
    QXGlowRecord::drawGlowEntity = &QXGlowDraw::drawGlow;
    QXGlowRecord::drawGhostEntity = &QXGlowDraw::drawGhost;
}
