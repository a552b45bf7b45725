#pragma once

#include "particles/QXParticleAffector.h"
#include "particles/QXRotator.h"

// Adds degrees per second to the particle's rotation about each axis.
class QXRotatorFaderAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXRotatorFaderAffector)
public:
    QXRotatorFaderAffector() = default;

    void writeController(QXXML* node, QXController* controller) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXRotator(); }

private:
    // The blend of two keys, valid until the next blend.
    QXRotator mBlend;
};
