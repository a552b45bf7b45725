#pragma once

#include "particles/QXParticleEmitter.h"

// A ring band limited to the arc between two angles (degrees from +y
// towards +x).
class QXCamberEmitter : public QXParticleEmitter {
    QX_DECLARE_TYPE(QXCamberEmitter)
public:
    QXCamberEmitter() = default;

    void writeXML(QXXML* node) override;
    void readXML(QXXML* node) override;
    void initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity) override;
    QXVector3* getPosition() override { return &position; }

    QXVector3 position;
    float width = 100.0f;
    float height = 100.0f;
    float depth = 100.0f;
    float inner_width = 0.5f;
    float inner_height = 0.5f;
    float camber_min = 0.0f;
    float camber_max = 180.0f;
    bool along_normal = false;
    bool along_tangent = false;
};
