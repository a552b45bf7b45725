/*
 * Holds one key's lower and upper bounds per axis, used as scales by one affector and as rates per
 * second by another.
 */
#pragma once

#include "particles/QXController.h"

struct QXScaler : QXController {
    float rate_x_min = 0.5f;
    float rate_y_min = 0.5f;
    float rate_z_min = 0.5f;
    float rate_x_max = 0.5f;
    float rate_y_max = 0.5f;
    float rate_z_max = 0.5f;
};
