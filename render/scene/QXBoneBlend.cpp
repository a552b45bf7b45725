/*
 * Computes on the values passed in and keeps no state. A caller gets a factor from crossFade and
 * hands it to blend with two poses, while the flow and tangent functions each work on one vertex.
 */
#include "render/scene/QXBoneBlend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace QXBoneBlend {

void writeSkinRows(const QXMatrix3D* matrix, float* out)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            out[row * 4 + column] = matrix ? matrix->m[column * 4 + row] : 0.0f;
}

bool crossFade(double nowMs, double startMs, float* t)
{
    const double elapsed = nowMs - startMs;
    // At 37.5 ms the factor is 0.25; once the fade is over t is left unwritten.
    if (elapsed >= kCrossFadeMs)
        return false;
    *t = static_cast<float>(elapsed / kCrossFadeMs);
    return true;
}

void blend(const std::vector<float>& first, const std::vector<float>& second, float t, std::vector<float>* out)
{
    const std::size_t count = std::min(out->size(), std::min(first.size(), second.size()));
    for (std::size_t i = 0; i < count; ++i)
        (*out)[i] = (1.0f - t) * first[i] + t * second[i];
}

void blend(const QXMatrix3D& first, const QXMatrix3D& second, float t, QXMatrix3D* out)
{
    for (int i = 0; i < 16; ++i)
        out->m[i] = first.m[i] * (1.0f - t) + second.m[i] * t;
}

float flowAround(float x, float y)
{
    float c;
    // The arctangent gives at most a quarter turn either way, and the offset places it in the
    // right half. For (1, 1) it is 0.125 + 0.75 = 0.875, which the fold below turns into 0.25.
    if (y != 0.0f)
        c = std::atan(x / y) / 6.2831855f + (y > 0.0f ? 0.75f : 0.25f);
    else
        c = x > 0.0f ? 0.0f : 0.5f;
    return c <= 0.5f ? 2.0f * c : 2.0f - 2.0f * c;
}

float flowHeight(float z, float minZ, float maxZ)
{
    // A flat box has no height to spread over; every vertex sits at its top.
    if (maxZ == minZ)
        return 0.0f;
    return 1.0f - (z - minZ) / (maxZ - minZ);
}

QXVector3 tangent(const QXVector3& normal)
{
    // Near +z the cross product shrinks towards zero and gives no usable direction.
    if (std::fabs(normal.x) <= kSnap && std::fabs(normal.y) <= kSnap && std::fabs(normal.z - 1.0f) <= kSnap)
        return QXVector3(1.0f, 0.0f, 0.0f);
    return QXVector3(normal.y, -normal.x, 0.0f);
}

}  // namespace QXBoneBlend
