#pragma once

#include "particles/QXDragForce.h"
#include "particles/QXParticleAffector.h"

// A constant deceleration that stops a particle rather than reverse it.
class QXDragForceAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXDragForceAffector)
public:
    QXDragForceAffector() = default;

    void writeController(QXXML* node, QXController* controller) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXDragForce(); }

private:
    // The blend of two keys, valid until the next blend.
    QXDragForce mBlend;
};
