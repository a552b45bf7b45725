#pragma once

#include "particles/QXFrameAnim.h"
#include "particles/QXParticleAffector.h"

// Walks a particle through the frames of a texture atlas, row by row from the
// top left; each particle draws its first frame and its rate once.
class QXFrameAnimAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXFrameAnimAffector)
public:
    QXFrameAnimAffector() = default;

    void writeController(QXXML* node, QXController* controller) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXFrameAnim(); }
};
