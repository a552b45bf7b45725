#include "display/QXLayer.h"

#include "display/QXGlowRecord.h"
#include "render/QXCamera.h"
#include "render/QXRenderer.h"

QX_DEFINE_TYPE_SIZED(QXLayer, QXDisplayContainer, 220)

QXWeakRef<QXDisplayContainer> QXLayer::sRoleContainer;

namespace {

// The fixed layers live as long as the program, in static storage: a
// parent's dispose empties them but never hands them to the dispose pool.
QXLayer* fixedLayer(QXLayer& layer)
{
    layer.autoDispose = false;
    // Shared for the whole run and never on the heap.
    layer.keepFromScripts();
    return &layer;
}

}  // namespace

QXLayer* QXLayer::mapLayer()
{
    static QXLayer layer;
    return fixedLayer(layer);
}

QXLayer* QXLayer::effectLayer()
{
    static QXLayer layer;
    return fixedLayer(layer);
}

QXLayer* QXLayer::uiLayer()
{
    static QXLayer layer;
    return fixedLayer(layer);
}

QXLayer* QXLayer::shapeLayer()
{
    static QXLayer layer;
    return fixedLayer(layer);
}

void QXLayer::setWheel(float value)
{
    setScaleX(value);
    setScaleY(value);
    wheel = value;
}

void QXLayer::render(QXRenderStateStack* stack)
{
    if (grabbed)
        return;
    if (this == effectLayer() && (QXRenderer::sDepthPass || QXRenderer::sGlowPass) && this != sRoleContainer.get())
        return;
    const bool isMap = this == mapLayer();
    const bool isUI = this == uiLayer();
    if (isMap)
        QXCamera::sceneCamera().buildFrustum();
    else if (isUI)
        QXCamera::setUIPass(true);

    QXDisplayContainer::render(stack);

    if (isMap && !QXRenderer::sDepthPass) {
        std::vector<QXGlowRecord>& glows = QXGlowRecord::list();
        if (!glows.empty()) {
            QXRenderer::sGlowPass = true;
            for (size_t i = 0; i < glows.size(); ++i) {
                // A draw may queue more: copy the record before the list can grow.
                QXGlowRecord record = glows[i];
                QXGlowRecord::EntityDraw draw =
                    QXRenderer::sSimpleGlow ? QXGlowRecord::drawGhostEntity : QXGlowRecord::drawGlowEntity;
                if (draw && record.entity)
                    draw(record.entity.get(), stack, &record);
            }
            QXRenderer::sGlowPass = false;
            glows.clear();
        }
    }
    if (isMap)
        QXRenderer::sFeedbackNewWind = false;
    else if (isUI)
        QXCamera::setUIPass(false);
}
