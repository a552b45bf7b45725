/*
 * One atlas animation keyframe: the grid, the frame count, and bounds for a particle's first frame
 * and rate.
 */
#pragma once

#include <cstdint>

#include "particles/QXController.h"

struct QXFrameAnim : QXController {
    int32_t total_width = 1;
    int32_t total_height = 1;
    int32_t total_frame = 1;
    int32_t frame_id_min = 0;
    int32_t frame_id_max = 0;
    float velocity_min = 0.0f;
    float velocity_max = 0.0f;
    bool playonce = false;
};
