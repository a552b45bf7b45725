#pragma once

#include "particles/QXParticleEmitter.h"

// Particles start in an elliptic ring band about the z axis; angle 0 points
// along +y.
class QXRingEmitter : public QXParticleEmitter {
    QX_DECLARE_TYPE(QXRingEmitter)
public:
    QXRingEmitter() = default;

    void writeXML(QXXML* node) override;
    void readXML(QXXML* node) override;
    void initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity) override;
    QXVector3* getPosition() override { return &position; }

    QXVector3 position;
    float width = 100.0f;
    float height = 100.0f;
    float depth = 100.0f;
    float inner_width = 0.5f;
    float inner_height = 0.5f;
    bool along_normal = false;
    bool along_tangent = false;
};
