#pragma once

// A texture-coordinate transform: eight floats, the last four the values a
// caller sets (offset u, offset v, scale u, scale v as the draw reads them).
struct QXUVTransform {
    float values[8] = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
};
