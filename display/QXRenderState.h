#pragma once

#include "core/QXMatrix3D.h"
#include "core/QXRectangle.h"

// What accumulates from the root down to the object being drawn.
struct QXRenderState {
    // Set once the path entered a 3D display object.
    bool in3D = false;
    // Local matrices from the object up to the root (or the first 3D object).
    QXMatrix3D matrix;
    float alpha = 1.0f;
    // Sum of rotationZ along the path, degrees.
    float rotation = 0.0f;
    float scaleZ = 1.0f;
    // In stage coordinates.
    QXRectangle clip;
    bool clipEmpty = true;
};
