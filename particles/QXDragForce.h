/*
 * One drag keyframe: the bounds between which a step's deceleration is drawn.
 */
#pragma once

#include "particles/QXController.h"

struct QXDragForce : QXController {
    float force_min = 50.0f;
    float force_max = 50.0f;
};
