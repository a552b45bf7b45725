#pragma once

#include "particles/QXParticleAffector.h"
#include "particles/QXSuctionForce.h"

// Turns the velocity toward a point, or toward the nearest point of an axis line,
// by at most the strength times the step time.
class QXSuctionForceAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXSuctionForceAffector)
public:
    QXSuctionForceAffector();

    void writeController(QXXML* node, QXController* controller) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXSuctionForce(); }

private:
    // The blend of two keys, valid until the next blend.
    QXSuctionForce mBlend;
};
