/*
 * Fills 44 floats for one line, each vertex holding position, colour, signed direction and half
 * width in that order.
 */
#include "world/QXFixedLine.h"

#include <cmath>

void QXFixedLine::write(float* out, const QXVector3& a, const QXVector3& b, const float* color, float halfWidth)
{
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    float dz = b.z - a.z;
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Coinciding ends keep the zero direction, which avoids a division by zero.
    if (len > 0.0f) {
        dx /= len;
        dy /= len;
        dz /= len;
    }
    // The vertices come out as a+, a-, b+, b-.
    const QXVector3* ends[4] = {&a, &a, &b, &b};
    for (int k = 0; k < 4; ++k) {
        float* v = out + k * 11;
        const float sign = (k & 1) ? -1.0f : 1.0f;
        v[0] = ends[k]->x;
        v[1] = ends[k]->y;
        v[2] = ends[k]->z;
        for (int c = 0; c < 4; ++c)
            v[3 + c] = color[c];
        v[7] = dx * sign;
        v[8] = dy * sign;
        v[9] = dz * sign;
        v[10] = halfWidth;
    }
}
