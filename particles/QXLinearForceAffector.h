#pragma once

#include "particles/QXLinearForce.h"
#include "particles/QXParticleAffector.h"

// A uniform acceleration drawn per step between two vectors and two strengths.
class QXLinearForceAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXLinearForceAffector)
public:
    QXLinearForceAffector() = default;

    void writeController(QXXML* node, QXController* controller) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXLinearForce(); }

private:
    // The blend of two keys, valid until the next blend.
    QXLinearForce mBlend;
};
