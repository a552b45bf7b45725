#pragma once

#include "particles/QXParticleAffector.h"
#include "particles/QXRotator.h"

// Sets the particle's rotation about each axis between the key's bounds.
class QXRotatorAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXRotatorAffector)
public:
    QXRotatorAffector() = default;

    void writeController(QXXML* node, QXController* controller) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXRotator(); }

private:
    // The blend of two keys, valid until the next blend.
    QXRotator mBlend;
};
