#include "render/scene/QXMapCycle.h"

#include "render/QXRenderer.h"
#include "render/scene/QXReflectionMap.h"
#include "render/scene/QXShadowMap.h"

void updateOffscreenMaps()
{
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
}
