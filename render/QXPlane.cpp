/*
 * Builds planes and tells on which side of one a point, box or ball lies. The side tests differ
 * only in the extent they hand to one helper. Distances are true lengths only for a unit normal,
 * which build makes and setVal does not.
 */
#include "render/QXPlane.h"

#include <cmath>

QXVector3 QXPlane::sIntersectTemp;

namespace {

// Touching counts as neither side: with extent 2, distance 1.5 gives NONE_SIDE and 2.5 gives
// POSITIVE_SIDE.
int sideFor(float dist, float extent)
{
    if (dist < -extent - QXPlane::kTolerance)
        return QXPlane::NEGATIVE_SIDE;
    if (dist > extent + QXPlane::kTolerance)
        return QXPlane::POSITIVE_SIDE;
    return QXPlane::NONE_SIDE;
}

}  // namespace

void QXPlane::setVal(const QXVector3& n, const QXVector3& point)
{
    normal = n;
    d = -normal.dotProduct(point);
}

void QXPlane::build(const QXVector3& p1, const QXVector3& p2, const QXVector3& p3)
{
    const QXVector3 e1(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z);
    const QXVector3 e2(p3.x - p1.x, p3.y - p1.y, p3.z - p1.z);
    e1.crossProduct(e2, &normal);
    d = -normal.dotProduct(p1);
    normalize();
}

void QXPlane::normalize()
{
    const float len = normal.length();
    if (len > 0.0f) {
        normal.setVal(normal.x / len, normal.y / len, normal.z / len);
        // d shrinks with the normal, or the plane would move.
        d /= len;
    }
}

int QXPlane::getSide(const QXVector3& p) const
{
    return sideFor(getDistance(p), 0.0f);
}

int QXPlane::getSideBox(const QXVector3& center, const QXVector3& halfSize) const
{
    // Half the box's reach along the normal: half size (1, 2, 3) against normal (0, 1, 0) gives 2.
    const float r =
        std::fabs(halfSize.x * normal.x) + std::fabs(halfSize.y * normal.y) + std::fabs(halfSize.z * normal.z);
    return sideFor(getDistance(center), r);
}

int QXPlane::getSideBall(const QXVector3& center, float radius) const
{
    return sideFor(getDistance(center), radius);
}

bool QXPlane::containPoint(const QXVector3& p) const
{
    const float dist = getDistance(p);
    return dist >= -kTolerance && dist <= kTolerance;
}

QXVector3* QXPlane::getIntersectPoint(const QXVector3& from, const QXVector3& to, QXVector3* out) const
{
    QXVector3 dir(to.x - from.x, to.y - from.y, to.z - from.z);
    dir.normalize();
    const float denom = normal.dotProduct(dir);
    if (denom == 0.0f)
        return nullptr;
    // dir has unit length, so t is a distance from the start, and it is not held to the segment:
    // from y = 4 towards y = 2, the plane y = 0 is met at t = 4.
    const float t = -(normal.dotProduct(from) + d) / denom;
    QXVector3* r = out ? out : &sIntersectTemp;
    r->setVal(from.x + dir.x * t, from.y + dir.y * t, from.z + dir.z * t);
    return r;
}
