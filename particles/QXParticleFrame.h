#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/QXColor.h"
#include "core/QXMatrix3D.h"
#include "core/QXVector3.h"
#include "particles/QXUVTransform.h"

// One particle of an entity system in one recorded step. It owns what it
// holds.
struct QXParticleRecord {
    QXVector3 position;
    QXColor colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::unique_ptr<QXUVTransform> uvRect;
    QXVector3 offset;
    QXVector3 rotation;
    QXVector3 scale{1.0f, 1.0f, 1.0f};
    // Created in this step.
    bool born = false;
    // The particle's birth matrix, or the master's local transform at the
    // step for a particle without one.
    QXMatrix3D matrix;
};

// One recorded step (folded recordings: one step of the first cycle).
struct QXParticleFrame {
    // Billboard recordings: four stream-0 vertices of 11 floats per particle.
    std::vector<float> vertices;
    // Billboard recordings: four stream-1 vertices of 3 floats per particle.
    std::vector<float> texcoords;
    int32_t count = 0;
    // Billboard recordings: the frame's first particle in the shared buffers.
    int32_t first = 0;
    // Entity recordings: one record per particle.
    std::vector<std::unique_ptr<QXParticleRecord>> records;
    // World-space billboard recordings: matrix slots whose particle started
    // its first life in this frame.
    std::vector<int32_t> newSlots;
};
