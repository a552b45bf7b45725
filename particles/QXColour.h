/*
 * Keyframe record of two colours that bound each channel's draw.
 */
#pragma once

#include "core/QXColor.h"
#include "particles/QXController.h"

struct QXColour : QXController {
    QXColor color_min{1.0f, 1.0f, 1.0f, 1.0f};
    QXColor color_max{1.0f, 1.0f, 1.0f, 1.0f};
};
