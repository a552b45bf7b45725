#pragma once

#include <memory>

#include "core/QXColor.h"
#include "core/QXMatrix3D.h"
#include "core/QXVector3.h"
#include "particles/QXUVTransform.h"

// One particle: a plain record held in its system's pool and reused. It
// owns its texture window and birth matrix.
struct QXParticle {
    QXVector3 position;
    QXVector3 velocity;
    float totalLife = 0.0f;
    float life = 0.0f;
    QXColor colour{1.0f, 1.0f, 1.0f, 1.0f};
    float width = 100.0f;
    float height = 100.0f;
    // -1: the frame animation has not started on this particle.
    float framePos = -1.0f;
    float frameSpeed = 0.0f;
    std::unique_ptr<QXUVTransform> uvRect;
    std::unique_ptr<QXMatrix3D> birthMatrix;
    QXVector3 offset;
    QXVector3 rotation;
    QXVector3 scale{1.0f, 1.0f, 1.0f};
    // Created in the current step.
    bool born = true;

    // Ready for reuse; position, velocity, life and size are left for the
    // emitter to set.
    void reset()
    {
        colour = QXColor(1.0f, 1.0f, 1.0f, 1.0f);
        framePos = -1.0f;
        uvRect.reset();
        birthMatrix.reset();
        offset = QXVector3();
        rotation = QXVector3();
        scale = QXVector3(1.0f, 1.0f, 1.0f);
        born = true;
    }
};
