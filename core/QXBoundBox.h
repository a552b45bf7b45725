#pragma once

#include "core/QXVector3.h"
#include "core/QXVector4.h"

struct QXAxisBox;
struct QXMatrix3D;

// Eight corners of a (possibly transformed) box. Built from an axis box with
// minimum m and maximum M, corner k (v1 = k 0) takes M.x when bit 0 of k is
// set, M.y for bit 1 and M.z for bit 2; v1 and v8 stay opposite corners after
// any transform, which the sphere tests rely on.
struct QXBoundBox {
    QXVector3 v1, v2, v3, v4, v5, v6, v7, v8;

    QXVector3& corner(int i) { return this->*kCorners[i]; }
    const QXVector3& corner(int i) const { return this->*kCorners[i]; }

    void setValue(const QXVector3& p1, const QXVector3& p2, const QXVector3& p3, const QXVector3& p4,
                  const QXVector3& p5, const QXVector3& p6, const QXVector3& p7, const QXVector3& p8);
    void setBox(const QXAxisBox& box);
    void transformBox(const QXAxisBox& box, const QXMatrix3D& matrix);
    void transform(const QXMatrix3D& matrix);
    // This box = source's corners transformed (source may be this box).
    void transform(const QXBoundBox& source, const QXMatrix3D& matrix);

    // Ray (its line) against the sphere through v1 and v8. t, when asked for,
    // is the nearer crossing, or the farther when the nearer is behind.
    bool intersectRayBall(const QXVector3& origin, const QXVector3& direction, float* t = nullptr) const;
    // Sphere test, then the twelve face triangles in a fixed order; true at
    // the first hit (not necessarily the nearest).
    bool intersectRay(const QXVector3& origin, const QXVector3& direction, QXVector4* hit) const;
    // All twelve faces; hit->w keeps the nearest positive distance (the
    // caller starts it at 0).
    bool intersectRayNear(const QXVector3& origin, const QXVector3& direction, QXVector4* hit) const;
    // A pyramid over v1..v4 with its apex at the centre of the opposite face.
    bool intersectRayPyra(const QXVector3& origin, const QXVector3& direction, QXVector4* hit) const;

    // Centre temporary shared with the frustum's bound-box test.
    static QXVector3 sCenter;
    // Scratch corners of transform and transformBox.
    static QXVector3 sCorners[8];

private:
    static QXVector3 QXBoundBox::*const kCorners[8];
};
