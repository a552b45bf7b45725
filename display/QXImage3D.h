#pragma once

#include "core/QXVector3.h"
#include "display/QXImage.h"

// An image pinned to a point of the 3D scene: each frame it is placed at the
// point's screen position through the scene camera, in whole pixels.
class QXImage3D : public QXImage {
    QX_DECLARE_TYPE(QXImage3D)
public:
    QXImage3D() = default;

    void render(QXRenderStateStack* stack) override;
    bool hasTweenProp(const QXTweenProp::Prop* prop) override;
    float getTweenProp(const QXTweenProp::Prop* prop) override;
    void setTweenProp(const QXTweenProp::Prop* prop, float value) override;

    QXVector3& getPosition() { return position; }
    void setPosition(float px, float py, float pz) { position.setVal(px, py, pz); }
    bool isImage2D() const { return image2D; }
    void setImage2D(bool value) { image2D = value; }

    QXVector3 position;
    // Drawn as a plain image in the tree instead.
    bool image2D = false;
};
