#pragma once

#include "particles/QXColourFader.h"
#include "particles/QXParticleAffector.h"

// Adds a rate per second to each colour channel; colours are not clamped.
class QXColourFaderAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXColourFaderAffector)
public:
    QXColourFaderAffector() = default;

    void writeController(QXXML* node, QXController* controller) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXColourFader(); }

private:
    // The blend of two keys, valid until the next blend.
    QXColourFader mBlend;
};
