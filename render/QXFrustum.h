#pragma once

#include "render/QXPlane.h"

struct QXAxisBox;
struct QXBoundBox;
struct QXMatrix3D;

// Six planes (near, far, x = -1, x = +1, y = +1, y = -1 in that order) whose
// positive sides are outside. Tests answer true for "possibly visible".
struct QXFrustum {
    QXPlane planes[6];

    // Plane i by reference, or null outside 0..5.
    QXPlane* plane(int i) { return i >= 0 && i < 6 ? &planes[i] : nullptr; }
    void clear();

    // From the inverse of a view-projection matrix: the normalised-device
    // corners (z 0 near, 1 far) taken back as affine points, the near ones
    // scaled by nearScale and the far ones by farScale.
    void build(const QXMatrix3D& matrix, float nearScale, float farScale);
    // The same planes through a bound box's corners v1..v8.
    void buildWithBox(const QXBoundBox& box);

    bool intersectVec(const QXVector3& p) const;
    bool intersectBall(const QXVector3& center, float radius) const;
    bool intersectBBox(const QXBoundBox& box) const;
    bool intersectABox(const QXAxisBox& box) const;

private:
    void buildFromCorners(const QXVector3 corners[8]);
};
