#pragma once

#include "core/QXVector3.h"

// The four vertices of a line that the fixed-width program widens on
// screen: both ends twice, with the unit direction and its opposite, each
// carrying the half width.
struct QXFixedLine {
    // Writes the 11-float vertices at out (4 x 11 floats).
    static void write(float* out, const QXVector3& a, const QXVector3& b, const float* color, float halfWidth);
};
