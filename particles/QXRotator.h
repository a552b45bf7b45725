#pragma once

#include "particles/QXController.h"

// Degrees (rotator) or degrees per second (rotator_fader).
struct QXRotator : QXController {
    float rate_x_min = 90.0f;
    float rate_y_min = 90.0f;
    float rate_z_min = 90.0f;
    float rate_x_max = 90.0f;
    float rate_y_max = 90.0f;
    float rate_z_max = 90.0f;
};
