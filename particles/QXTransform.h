#pragma once

#include <memory>

#include "core/QXMatrix3D.h"
#include "core/QXVector3.h"
#include "particles/QXController.h"

// A key of the transform affector: position, rotation (degrees) and scale,
// or, when read in matrix mode, a matrix that replaces the three.
struct QXTransform : QXController {
    QXVector3 position{0.0f, 0.0f, 0.0f};
    QXVector3 rotate{0.0f, 0.0f, 0.0f};
    QXVector3 scale{1.0f, 1.0f, 1.0f};
    std::unique_ptr<QXMatrix3D> matrix;
};
