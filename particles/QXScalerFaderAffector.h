#pragma once

#include "particles/QXParticleAffector.h"
#include "particles/QXScaler.h"

// Adds a rate per second to the particle's scale on each axis.
class QXScalerFaderAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXScalerFaderAffector)
public:
    QXScalerFaderAffector() = default;

    void writeController(QXXML* node, QXController* controller) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXScaler(); }

private:
    // The blend of two keys, valid until the next blend.
    QXScaler mBlend;
};
