#pragma once

#include "bindings/BindingSupport.h"
#include "core/QXPoint.h"
#include "core/QXRay.h"
#include "display/QXStage.h"
#include "render/QXProjection.h"
#include "render/QXRenderContext.h"

// Named as the script sees them so that their error texts name the script
// function.
namespace projectionapi {

inline float stageWidth()
{
    QXStage* stage = QXStage::instance();
    return stage ? stage->getWidth() : 0.0f;
}

inline float stageHeight()
{
    QXStage* stage = QXStage::instance();
    return stage ? stage->getHeight() : 0.0f;
}

inline QXPoint* getScreenPosition(float x, float y, float z, QXPoint* out)
{
    return QXProjection::getScreenPosition(QXRenderContext::sCamera, stageWidth(), stageHeight(), x, y, z, out);
}

inline QXRay* getMouseRay(float x, float y, QXRay* out)
{
    return QXProjection::getMouseRay(QXRenderContext::sCamera, stageWidth(), stageHeight(), x, y, out);
}

}  // namespace projectionapi
