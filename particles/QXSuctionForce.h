/*
 * Holds one key of a suction force: a point, an axis vector and the bounds of its strength.
 */
#pragma once

#include "core/QXVector3.h"
#include "particles/QXController.h"

struct QXSuctionForce : QXController {
    QXVector3 force_point{0.0f, 0.0f, 0.0f};
    /* Zero means no axis: the pull is then toward force_point itself. */
    QXVector3 force_vector{0.0f, 0.0f, 0.0f};
    float force_min = 50.0f;
    float force_max = 50.0f;
};
