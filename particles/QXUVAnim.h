/*
 * One key of texture window offset and tiling; the defaults leave the window unchanged.
 */
#pragma once

#include "particles/QXController.h"

struct QXUVAnim : QXController {
    float uoffset = 0.0f;
    float voffset = 0.0f;
    float utile = 1.0f;
    float vtile = 1.0f;
};
