#pragma once

#include "particles/QXDeflectorPlane.h"
#include "particles/QXParticleAffector.h"

// Mirrors the velocity of a particle about to change sides of a plane, before
// the step moves it.
class QXDeflectorPlaneAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXDeflectorPlaneAffector)
public:
    QXDeflectorPlaneAffector();

    void writeController(QXXML* node, QXController* controller) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXDeflectorPlane(); }

private:
    // The blend of two keys, valid until the next blend.
    QXDeflectorPlane mBlend;
};
