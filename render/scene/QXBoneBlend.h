#pragma once

#include <vector>

#include "core/QXMatrix3D.h"
#include "core/QXVector3.h"

// The arithmetic of per-frame bone data: a bone matrix as the three rows the
// skinning programs read, the cross-fade from the pose before an animation
// switch, and the per-vertex values derived from a chunk's positions and
// normals (flow coordinates, tangents).
namespace QXBoneBlend {

constexpr float kCrossFadeMs = 150.0f;
constexpr float kSnap = 0.001f;
constexpr int kMaxPalette = 32;

// Writes the 12 floats of one palette entry: (m0 m4 m8 m12), (m1 m5 m9 m13),
// (m2 m6 m10 m14). A null matrix writes zeros.
void writeSkinRows(const QXMatrix3D* matrix, float* out);

// The cross-fade factor at now for a switch at startMs: false once the fade
// is over (the current pose alone), else t in [0, 1).
bool crossFade(double nowMs, double startMs, float* t);

// out = (1 - t) first + t second, float by float; first and second must be
// as long as out. Within kSnap of 0 or 1 the caller uses the pose itself.
void blend(const std::vector<float>& first, const std::vector<float>& second, float t, std::vector<float>* out);
void blend(const QXMatrix3D& first, const QXMatrix3D& second, float t, QXMatrix3D* out);

// Where a vertex lies around the Z axis: 0 on the +x side, 1 on the -x side,
// continuous all the way round.
float flowAround(float x, float y);
// 1 at the bottom of the box, 0 at its top; 0 for a box of no height.
float flowHeight(float z, float minZ, float maxZ);
// n x Z_AXIS, not normalised; (1, 0, 0) for a normal along +z.
QXVector3 tangent(const QXVector3& normal);

}  // namespace QXBoneBlend
