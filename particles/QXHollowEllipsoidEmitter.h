#pragma once

#include "particles/QXParticleEmitter.h"

// Particles start in the shell between an ellipsoid and an inner one whose radii
// are fractions of the outer radii.
class QXHollowEllipsoidEmitter : public QXParticleEmitter {
    QX_DECLARE_TYPE(QXHollowEllipsoidEmitter)
public:
    QXHollowEllipsoidEmitter() = default;

    void writeXML(QXXML* node) override;
    void readXML(QXXML* node) override;
    void initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity) override;
    QXVector3* getPosition() override { return &position; }

    // Tries of the shell test before the point moves onto the outer surface.
    static constexpr int kMaxTries = 64;

    QXVector3 position;
    float width = 100.0f;
    float height = 100.0f;
    float depth = 100.0f;
    float inner_width = 0.5f;
    float inner_height = 0.5f;
    float inner_depth = 0.5f;
    bool along_normal = false;
    bool half_sphere = false;
};
