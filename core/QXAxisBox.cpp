/*
 * Grows an axis-aligned box from points and other boxes, and tests it against a sphere. The merges
 * share the empty flag: while it is set the stored corners mean nothing, so the first merge
 * replaces them and later ones widen them. mergeBoundBox reduces eight corners to two and passes
 * them through mergePos.
 */
#include "core/QXAxisBox.h"

#include "core/QXBoundBox.h"
#include "core/QXByteArray.h"

#include <algorithm>
#include <cmath>

QXVector3 QXAxisBox::sCenter;

void QXAxisBox::read(QXByteArray& bytes)
{
    // Read into locals first, because C++ does not fix the order in which function arguments are
    // evaluated.
    const float x0 = bytes.readFloat();
    const float y0 = bytes.readFloat();
    const float z0 = bytes.readFloat();
    const float x1 = bytes.readFloat();
    const float y1 = bytes.readFloat();
    const float z1 = bytes.readFloat();
    minimum.setVal(x0, y0, z0);
    maximum.setVal(x1, y1, z1);
    empty = false;
}

void QXAxisBox::mergeBox(const QXAxisBox& other)
{
    if (other.empty)
        return;
    if (empty) {
        minimum = other.minimum;
        maximum = other.maximum;
        empty = false;
        return;
    }
    minimum.setVal(std::min(minimum.x, other.minimum.x), std::min(minimum.y, other.minimum.y),
                   std::min(minimum.z, other.minimum.z));
    maximum.setVal(std::max(maximum.x, other.maximum.x), std::max(maximum.y, other.maximum.y),
                   std::max(maximum.z, other.maximum.z));
}

void QXAxisBox::mergePos(float x, float y, float z)
{
    if (empty) {
        minimum.setVal(x, y, z);
        maximum.setVal(x, y, z);
        empty = false;
        return;
    }
    minimum.setVal(std::min(minimum.x, x), std::min(minimum.y, y), std::min(minimum.z, z));
    maximum.setVal(std::max(maximum.x, x), std::max(maximum.y, y), std::max(maximum.z, z));
}

void QXAxisBox::mergeBoundBox(const QXBoundBox& box)
{
    QXVector3 lo = box.v1;
    QXVector3 hi = box.v1;
    for (int i = 1; i < 8; ++i) {
        const QXVector3& p = box.corner(i);
        lo.setVal(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.setVal(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // The two extreme corners are enough to widen the box on each axis, and mergePos also handles
    // an empty box.
    mergePos(lo.x, lo.y, lo.z);
    mergePos(hi.x, hi.y, hi.z);
}

bool QXAxisBox::intersectBall(const QXVector3& centre, float radius) const
{
    sCenter.setVal((minimum.x + maximum.x) * 0.5f, (minimum.y + maximum.y) * 0.5f, (minimum.z + maximum.z) * 0.5f);
    const QXVector3 half((maximum.x - minimum.x) * 0.5f, (maximum.y - minimum.y) * 0.5f,
                         (maximum.z - minimum.z) * 0.5f);
    // For a box from (0,0,0) to (2,2,2) this is about 1.73, so a ball of radius 1 meets it when
    // the centres are less than 2.73 apart. Spheres that only touch do not count.
    const float boxRadius = empty ? 0.0f : half.length();
    const QXVector3 delta(centre.x - sCenter.x, centre.y - sCenter.y, centre.z - sCenter.z);
    return delta.length() < boxRadius + radius;
}
