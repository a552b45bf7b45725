#pragma once

#include "particles/QXController.h"

// Rates per second, stored as a min/max pair per channel.
struct QXColourFader : QXController {
    float red_min = -0.1f;
    float red_max = -0.1f;
    float green_min = -0.1f;
    float green_max = -0.1f;
    float blue_min = -0.1f;
    float blue_max = -0.1f;
    float alpha_min = -0.1f;
    float alpha_max = -0.1f;
};
