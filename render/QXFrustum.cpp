/*
 * Builds six planes from eight corner points and tests points, balls and boxes against them. Both
 * builders only produce corners, in one shared bit order, and leave the planes to
 * buildFromCorners. A test rejects as soon as one plane has the whole shape outside, so a shape
 * near an edge may pass though it lies outside.
 */
#include "render/QXFrustum.h"

#include "core/QXAxisBox.h"
#include "core/QXBoundBox.h"
#include "core/QXMatrix3D.h"

namespace {

// Corner triples of the six planes, corner i having x from bit 0, y from
// bit 1 and z (near/far) from bit 2.
const int kPlaneCorners[6][3] = {
    {0, 1, 2}, {6, 7, 5}, {2, 6, 4}, {7, 3, 5}, {2, 3, 6}, {1, 0, 4},
};

// Scratch shared by every build call, so two builds must not run at once.
QXMatrix3D sInverse;

}  // namespace

void QXFrustum::clear()
{
    for (QXPlane& p : planes)
        p = QXPlane();
}

void QXFrustum::buildFromCorners(const QXVector3 corners[8])
{
    for (int i = 0; i < 6; ++i) {
        // Plane 3, for example, takes corners 7, 3 and 5, which all have bit 0 set: x = +1.
        const int* c = kPlaneCorners[i];
        planes[i].build(corners[c[0]], corners[c[1]], corners[c[2]]);
    }
}

void QXFrustum::build(const QXMatrix3D& matrix, float nearScale, float farScale)
{
    sInverse.copyFrom(matrix);
    sInverse.invert();
    const float* m = sInverse.m;
    QXVector3 corners[8];
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? 1.0f : -1.0f;
        const float y = (i & 2) ? 1.0f : -1.0f;
        const float z = (i & 4) ? 1.0f : 0.0f;
        const float s = (i & 4) ? farScale : nearScale;
        // No w is computed; the scale multiplies the whole point, translation included, so it acts
        // about the origin.
        corners[i].setVal((x * m[0] + y * m[4] + z * m[8] + m[12]) * s, (x * m[1] + y * m[5] + z * m[9] + m[13]) * s,
                          (x * m[2] + y * m[6] + z * m[10] + m[14]) * s);
    }
    buildFromCorners(corners);
}

void QXFrustum::buildWithBox(const QXBoundBox& box)
{
    QXVector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = box.corner(i);
    buildFromCorners(corners);
}

bool QXFrustum::intersectVec(const QXVector3& p) const
{
    for (const QXPlane& pl : planes) {
        if (pl.getSide(p) == QXPlane::POSITIVE_SIDE)
            return false;
    }
    return true;
}

bool QXFrustum::intersectBall(const QXVector3& center, float radius) const
{
    for (const QXPlane& pl : planes) {
        if (pl.getSideBall(center, radius) == QXPlane::POSITIVE_SIDE)
            return false;
    }
    return true;
}

bool QXFrustum::intersectBBox(const QXBoundBox& box) const
{
    QXVector3& c = QXBoundBox::sCenter;
    c.setVal((box.v1.x + box.v8.x) * 0.5f, (box.v1.y + box.v8.y) * 0.5f, (box.v1.z + box.v8.z) * 0.5f);
    const QXVector3 half((box.v8.x - box.v1.x) * 0.5f, (box.v8.y - box.v1.y) * 0.5f, (box.v8.z - box.v1.z) * 0.5f);
    // The ball encloses the box: sides 2, 4 and 4 give half (1, 2, 2) and radius 3.
    return intersectBall(c, half.length());
}

bool QXFrustum::intersectABox(const QXAxisBox& box) const
{
    if (box.empty)
        return false;
    QXVector3& c = QXAxisBox::sCenter;
    c.setVal((box.minimum.x + box.maximum.x) * 0.5f, (box.minimum.y + box.maximum.y) * 0.5f,
             (box.minimum.z + box.maximum.z) * 0.5f);
    const QXVector3 half((box.maximum.x - box.minimum.x) * 0.5f, (box.maximum.y - box.minimum.y) * 0.5f,
                         (box.maximum.z - box.minimum.z) * 0.5f);
    // Half extents are tested per plane, which fits a long box closer than a ball around it.
    for (const QXPlane& pl : planes) {
        if (pl.getSideBox(c, half) == QXPlane::POSITIVE_SIDE)
            return false;
    }
    return true;
}
