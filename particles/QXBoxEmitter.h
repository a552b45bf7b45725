/*
 * Emitter whose start positions fill a box centred on position.
 */
#pragma once

#include "particles/QXParticleEmitter.h"

// Particles start anywhere in a box of the full extents.
class QXBoxEmitter : public QXParticleEmitter {
    QX_DECLARE_TYPE(QXBoxEmitter)
public:
    QXBoxEmitter() = default;

    void writeXML(QXXML* node) override;
    void readXML(QXXML* node) override;
    void initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity) override;
    // Hands out the member itself, so a write through the pointer moves the box for particles
    // started later.
    QXVector3* getPosition() override { return &position; }

    QXVector3 position;
    float width = 100.0f;
    float height = 100.0f;
    float depth = 100.0f;
};
