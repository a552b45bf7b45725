#pragma once

#include "core/QXVector3.h"
#include "core/QXVector4.h"
#include "particles/QXController.h"

// plane (a, b, c, d) is derived from the point and normal when the record is
// read or blended, not when a script changes them.
struct QXDeflectorPlane : QXController {
    QXVector4 plane{0.0f, 0.0f, 0.0f, 0.0f};
    QXVector3 plane_point{0.0f, 0.0f, 0.0f};
    QXVector3 plane_normal{0.0f, 0.0f, 1.0f};
    float bounce_min = 1.0f;
    float bounce_max = 1.0f;

    void derivePlane();
};
