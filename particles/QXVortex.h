/*
 * One vortex key: a point and direction for the axis, plus strength bounds.
 */
#pragma once

#include "core/QXVector3.h"
#include "particles/QXController.h"

struct QXVortex : QXController {
    QXVector3 force_point{0.0f, 0.0f, 0.0f};
    QXVector3 force_vector{0.0f, 0.0f, 1.0f};
    float force_min = 100.0f;
    float force_max = 100.0f;
};
