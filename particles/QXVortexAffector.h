#pragma once

#include "particles/QXParticleAffector.h"
#include "particles/QXVortex.h"

// Turns a particle's position about an axis line; the angle per second is the
// strength over the radius, read as degrees.
class QXVortexAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXVortexAffector)
public:
    QXVortexAffector();

    void writeController(QXXML* node, QXController* controller) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXVortex(); }

private:
    // The blend of two keys, valid until the next blend.
    QXVortex mBlend;
};
