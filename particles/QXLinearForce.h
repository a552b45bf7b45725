/*
 * One acceleration keyframe: bounds for each vector component and for the strength that multiplies
 * them.
 */
#pragma once

#include "core/QXVector3.h"
#include "particles/QXController.h"

struct QXLinearForce : QXController {
    QXVector3 force_vector{0.0f, 0.0f, -100.0f};
    QXVector3 force_vector_max{0.0f, 0.0f, -100.0f};
    float force_min = 1.0f;
    float force_max = 1.0f;
};
