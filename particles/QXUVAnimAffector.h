#pragma once

#include "particles/QXParticleAffector.h"
#include "particles/QXUVAnim.h"

// Scales the particle's texture window about its centre by the tile and shifts
// it by the offset.
class QXUVAnimAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXUVAnimAffector)
public:
    QXUVAnimAffector() = default;

    void writeController(QXXML* node, QXController* controller) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXUVAnim(); }

private:
    // The blend of two keys, valid until the next blend.
    QXUVAnim mBlend;
};
