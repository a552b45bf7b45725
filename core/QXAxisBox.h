#pragma once

#include "core/QXVector3.h"

class QXByteArray;
struct QXBoundBox;

// Axis-aligned box. A new box is empty (nothing merged yet); every merge
// clears the flag.
struct QXAxisBox {
    QXVector3 minimum;
    QXVector3 maximum;
    bool empty = true;

    void reset() { *this = QXAxisBox(); }
    void setValue(const QXVector3& min, const QXVector3& max)
    {
        minimum = min;
        maximum = max;
        empty = false;
    }

    // Six little-endian floats at the position: minimum x, y, z, maximum x, y, z.
    void read(QXByteArray& bytes);

    void mergeBox(const QXAxisBox& other);
    void mergePos(float x, float y, float z);
    void mergeVec(const QXVector3& v) { mergePos(v.x, v.y, v.z); }
    void mergeBoundBox(const QXBoundBox& box);

    // Sphere test against the box's bounding sphere (centre written into
    // sCenter). An empty box has radius 0 around its stored corners.
    bool intersectBall(const QXVector3& centre, float radius) const;

    // Centre temporary shared with the frustum's axis-box test.
    static QXVector3 sCenter;
};
