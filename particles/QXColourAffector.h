#pragma once

#include "particles/QXColour.h"
#include "particles/QXParticleAffector.h"

// Sets each colour channel between the key's two colours.
class QXColourAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXColourAffector)
public:
    QXColourAffector() = default;

    void writeController(QXXML* node, QXController* controller) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXColour(); }

private:
    // The blend of two keys, valid until the next blend.
    QXColour mBlend;
};
