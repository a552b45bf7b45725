/*
 * Declares an emitter whose only data of its own is a centre point; getPosition hands out its
 * address, so callers can move it in place.
 */
#pragma once

#include "particles/QXParticleEmitter.h"

// Every particle starts at the centre.
class QXPointEmitter : public QXParticleEmitter {
    QX_DECLARE_TYPE(QXPointEmitter)
public:
    QXPointEmitter() = default;

    void writeXML(QXXML* node) override;
    void readXML(QXXML* node) override;
    void initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity) override;
    QXVector3* getPosition() override { return &position; }

    QXVector3 position;
};
