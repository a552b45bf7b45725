/*
 * Emitter for a cylinder centred on position, with width and height as its full diameters and
 * depth as its length.
 */
#pragma once

#include "particles/QXParticleEmitter.h"

// Particles start in an elliptic cylinder whose axis is z.
class QXCylinderEmitter : public QXParticleEmitter {
    QX_DECLARE_TYPE(QXCylinderEmitter)
public:
    QXCylinderEmitter() = default;

    void writeXML(QXXML* node) override;
    void readXML(QXXML* node) override;
    void initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity) override;
    QXVector3* getPosition() override { return &position; }

    QXVector3 position;
    float width = 100.0f;
    float height = 100.0f;
    float depth = 100.0f;
    // If both flags are on, the outward direction is used and the tangent ignored.
    bool along_normal = false;
    bool along_tangent = false;
};
