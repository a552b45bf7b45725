#pragma once

#include "particles/QXParticleAffector.h"
#include "particles/QXTransform.h"

// Moves, turns and scales the particle system itself over its running time
// (or, with matrix keys, multiplies its local matrix); in a system's
// per-particle list it sets each particle's offset, rotation and scale.
class QXTransformAffector : public QXParticleAffector {
    QX_DECLARE_TYPE(QXTransformAffector)
public:
    // A matrix key is applied once per this much simulated time, whatever
    // the length of the steps that carry it.
    static constexpr float kMatrixStep = 1.0f / 30.0f;
    // A single step of a second or more applies it at most this often.
    static constexpr int kMaxApplications = 30;

    QXTransformAffector();

    void writeXML(QXXML* node) override;
    void writeController(QXXML* node, QXController* controller) override;
    void readXML(QXXML* node) override;
    QXController* readController(QXXML* node) override;
    QXController* lerpController(float factor, QXController* earlier, QXController* later) override;
    void affectParticle(QXParticleSystem* system, QXParticle* particle) override;
    QXController* newController() const override { return new QXTransform(); }

    bool use_matrix = false;

private:
    QXTransform mBlend;
    // Simulated time not yet turned into matrix applications.
    float mMatrixTime = 0.0f;
};
