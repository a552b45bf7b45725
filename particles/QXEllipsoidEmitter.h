/*
 * Holds the settings of an emitter that fills an ellipsoid, with their XML form.
 */
#pragma once

#include "particles/QXParticleEmitter.h"

// Particles start inside an ellipsoid (its upper half with half_sphere).
class QXEllipsoidEmitter : public QXParticleEmitter {
    QX_DECLARE_TYPE(QXEllipsoidEmitter)
public:
    QXEllipsoidEmitter() = default;

    void writeXML(QXXML* node) override;
    void readXML(QXXML* node) override;
    void initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity) override;
    QXVector3* getPosition() override { return &position; }

    QXVector3 position;
    // Full extents along x, y and z: initParticle halves them, so 100 reaches 50 each way.
    float width = 100.0f;
    float height = 100.0f;
    float depth = 100.0f;
    bool along_normal = false;
    bool half_sphere = false;
};
