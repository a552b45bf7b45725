#pragma once

#include "display/QXDisplayContainer.h"

// The display container that carries the display list into 3D: a depth
// position, a depth scale and rotations about X and Y besides the 2D
// transform, combined into a full local matrix (scale, then turns about X,
// Y and Z, then the move; row vectors).
class QXSprite3D : public QXDisplayContainer {
    QX_DECLARE_TYPE(QXSprite3D)
public:
    QXSprite3D() = default;

    bool hasTweenProp(const QXTweenProp::Prop* prop) override;
    float getTweenProp(const QXTweenProp::Prop* prop) override;
    void setTweenProp(const QXTweenProp::Prop* prop, float value) override;
    const QXMatrix3D& getTransformMatrix() override;
    float getRenderScaleZ() const override { return scaleZ; }

    float getPositionZ() const { return z; }
    float getScaleZ() const { return scaleZ; }
    float getRotationX() const { return rotationX; }
    float getRotationY() const { return rotationY; }

    // Each marks the transform dirty only when a value changes; a scale of
    // 0 is refused (all three for setScale when any is 0).
    virtual void setPositionZ(float value);
    virtual void setScaleZ(float value);
    virtual void setRotationX(float degrees);
    virtual void setRotationY(float degrees);
    virtual void setPosition(float px, float py, float pz);
    virtual void setRotation(float rx, float ry, float rz);
    virtual void setScale(float sx, float sy, float sz);

    float z = 0.0f;
    float scaleZ = 1.0f;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
};
