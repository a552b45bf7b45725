#include "render/scene/QXMapCycle.h"

#include "render/QXRenderer.h"
#include "render/scene/QXReflectionMap.h"
#include "render/scene/QXShadowMap.h"

void updateOffscreenMaps()
{
    // A map's target may hold the grab image that runs this cycle, or be the
    // stage that holds it: drawing the target reaches the cycle again, which
    // would draw the map inside its own draw until the stack runs out. The
    // cycle inside itself does nothing; the outer one draws each map once.
    static bool running = false;
    if (running)
        return;
    running = true;
    if (QXRenderer::sOpenShadowMap && QXRenderer::sUpdateShadowMap) {
        QXRenderer::sShadowMapPass = true;
        QXShadowMap::instance()->drawTargets();
        QXRenderer::sShadowMapPass = false;
        QXRenderer::sUpdateShadowMap = false;
    }
    if (QXRenderer::sOpenReflectionMap && QXRenderer::sReflectionRequest) {
        QXRenderer::sReflectionPass = true;
        QXReflectionMap::instance()->drawTargets();
        QXRenderer::sReflectionPass = false;
        QXRenderer::sReflectionRequest = false;
    }
    running = false;
}
