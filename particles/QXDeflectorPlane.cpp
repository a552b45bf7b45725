/*
 * Builds the plane equation from point and normal, scaled to a unit normal; a zero normal leaves
 * an all-zero plane.
 */
#include "particles/QXDeflectorPlane.h"

void QXDeflectorPlane::derivePlane()
{
    plane = QXVector4(plane_normal.x, plane_normal.y, plane_normal.z, -plane_point.dotProduct(plane_normal));
    const float length = plane_normal.length();
    if (length > 0.0f)
        plane = QXVector4(plane.x / length, plane.y / length, plane.z / length, plane.w / length);
}
