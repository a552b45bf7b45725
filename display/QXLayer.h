#pragma once

#include "core/QXWeakRef.h"
#include "display/QXDisplayContainer.h"

// The container kind of the four fixed layers that order the screen. Their
// roles in drawing come from their identity: the map layer draws the queued
// glowing entities after its tree, the effect layer stays out of the depth
// and glow passes, the UI layer draws through the UI camera.
class QXLayer : public QXDisplayContainer {
    QX_DECLARE_TYPE(QXLayer)
public:
    QXLayer() = default;

    static QXLayer* mapLayer();
    static QXLayer* effectLayer();
    static QXLayer* uiLayer();
    static QXLayer* shapeLayer();

    void render(QXRenderStateStack* stack) override;
    void setWheel(float value);
    float getWheel() const { return wheel; }
    bool isGrabbed() const { return grabbed; }

    // While set, render draws nothing: a grab image draws the layer into
    // its texture instead.
    bool grabbed = false;
    float wheel = 1.0f;
    float offsetY = 0.0f;

    // The map's role container (the world's QXMap::sRoleCont is this very
    // reference): the depth and glow passes still draw the effect layer
    // when it is the role container.
    static QXWeakRef<QXDisplayContainer> sRoleContainer;
};
