/*
 * Places the eight corners of a box, transforms them and tests rays against the result. The three
 * face tests first call intersectRayBall, which rejects lines that miss the enclosing sphere
 * before any triangle is tried. They then differ in their triangles and in whether they stop at
 * the first hit. The sphere test overwrites the static sCenter and QXVector3::sTemp, so neither
 * keeps a value across these calls.
 */
#include "core/QXBoundBox.h"

#include "core/QXAxisBox.h"
#include "core/QXMatrix3D.h"
#include "core/QXUtils.h"

#include <cmath>

QXVector3 QXBoundBox::sCenter;
QXVector3 QXBoundBox::sCorners[8];
// Lets corner(i) index the named members. The order must stay v1 to v8, because setBox reads the
// index as bits and kFaces refers to it.
QXVector3 QXBoundBox::*const QXBoundBox::kCorners[8] = {
    &QXBoundBox::v1, &QXBoundBox::v2, &QXBoundBox::v3, &QXBoundBox::v4,
    &QXBoundBox::v5, &QXBoundBox::v6, &QXBoundBox::v7, &QXBoundBox::v8,
};

namespace {

// Face triangles as corner indices; the order decides which face
// intersectRay reports first.
const int kFaces[12][3] = {
    {0, 1, 2}, {1, 2, 3}, {0, 2, 4}, {2, 4, 6}, {2, 3, 6}, {3, 6, 7},
    {0, 1, 4}, {1, 4, 5}, {1, 3, 5}, {3, 5, 7}, {4, 5, 6}, {5, 6, 7},
};

// Carries the smallest positive hit->x in hit->w, where 0 means no hit so far. Successive x values
// 5, 3, 7 leave w at 5, 3, 3.
void keepNearest(QXVector4* hit)
{
    if (hit->x > 0.0f && (hit->w == 0.0f || hit->w > hit->x))
        hit->w = hit->x;
}

}  // namespace

void QXBoundBox::setValue(const QXVector3& p1, const QXVector3& p2, const QXVector3& p3, const QXVector3& p4,
                          const QXVector3& p5, const QXVector3& p6, const QXVector3& p7, const QXVector3& p8)
{
    v1 = p1;
    v2 = p2;
    v3 = p3;
    v4 = p4;
    v5 = p5;
    v6 = p6;
    v7 = p7;
    v8 = p8;
}

void QXBoundBox::setBox(const QXAxisBox& box)
{
    // An empty box has no usable corners, so this one keeps those it had.
    if (box.empty)
        return;
    for (int k = 0; k < 8; ++k) {
        // For example k = 5 has bits 0 and 2 set, so v6 gets the maximum x, minimum y and maximum
        // z.
        corner(k).setVal((k & 1) ? box.maximum.x : box.minimum.x, (k & 2) ? box.maximum.y : box.minimum.y,
                         (k & 4) ? box.maximum.z : box.minimum.z);
    }
}

void QXBoundBox::transformBox(const QXAxisBox& box, const QXMatrix3D& matrix)
{
    if (box.empty)
        return;
    setBox(box);
    matrix.transformCorners(*this, *this);
}

void QXBoundBox::transform(const QXMatrix3D& matrix)
{
    matrix.transformCorners(*this, *this);
}

void QXBoundBox::transform(const QXBoundBox& source, const QXMatrix3D& matrix)
{
    matrix.transformCorners(source, *this);
}

bool QXBoundBox::intersectRayBall(const QXVector3& origin, const QXVector3& direction, float* t) const
{
    sCenter.setVal((v1.x + v8.x) * 0.5f, (v1.y + v8.y) * 0.5f, (v1.z + v8.z) * 0.5f);
    const QXVector3 half((v8.x - v1.x) * 0.5f, (v8.y - v1.y) * 0.5f, (v8.z - v1.z) * 0.5f);
    const float radius = half.length();
    QXVector3& o = QXVector3::sTemp;
    origin.subtract(sCenter, &o);
    // Solves a*t*t + b*t + c = 0 for the crossings. With corners at -1 and 1 on each axis, origin
    // (0,0,-5) and direction (0,0,1): a = 1, b = -10, c = 25 - 3 = 22, disc = 12, and t is about
    // 3.27.
    const float a = direction.dotProduct(direction);
    const float b = 2.0f * direction.dotProduct(o);
    const float c = o.dotProduct(o) - radius * radius;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return false;
    if (t) {
        const float root = std::sqrt(disc);
        // The smaller root is the nearer crossing. It is negative when the origin lies inside the
        // sphere, and the other root is then the way out.
        float hit = (-b - root) / (2.0f * a);
        if (hit < 0.0f)
            hit = (root - b) / (2.0f * a);
        *t = hit;
    }
    return true;
}

bool QXBoundBox::intersectRay(const QXVector3& origin, const QXVector3& direction, QXVector4* hit) const
{
    if (!intersectRayBall(origin, direction))
        return false;
    for (const auto& f : kFaces) {
        if (QXUtils::intersectTriangle(origin, direction, corner(f[0]), corner(f[1]), corner(f[2]), hit))
            return true;
    }
    return false;
}

bool QXBoundBox::intersectRayNear(const QXVector3& origin, const QXVector3& direction, QXVector4* hit) const
{
    if (!intersectRayBall(origin, direction))
        return false;
    bool any = false;
    // No early return here: a later face may be nearer than the first one hit.
    for (const auto& f : kFaces) {
        if (QXUtils::intersectTriangle(origin, direction, corner(f[0]), corner(f[1]), corner(f[2]), hit)) {
            any = true;
            keepNearest(hit);
        }
    }
    return any;
}

bool QXBoundBox::intersectRayPyra(const QXVector3& origin, const QXVector3& direction, QXVector4* hit) const
{
    if (!intersectRayBall(origin, direction))
        return false;
    // Must follow intersectRayBall, which uses sCenter for its own centre. v5 and v8 are diagonal
    // corners of their face, so their midpoint is its centre.
    sCenter.setVal((v5.x + v8.x) * 0.5f, (v5.y + v8.y) * 0.5f, (v5.z + v8.z) * 0.5f);
    const QXVector3 apex = sCenter;
    // The first two triangles make up the base; the other four each join one base edge to the
    // apex.
    const QXVector3* tris[6][3] = {
        {&v1, &v2, &v3}, {&v2, &v3, &v4}, {&v1, &v3, &apex}, {&v3, &v4, &apex}, {&v1, &v2, &apex}, {&v2, &v4, &apex},
    };
    bool any = false;
    for (const auto& t : tris) {
        if (QXUtils::intersectTriangle(origin, direction, *t[0], *t[1], *t[2], hit)) {
            any = true;
            keepNearest(hit);
        }
    }
    return any;
}
