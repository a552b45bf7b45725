/*
 * Copies one bone record out of a model file and hands out its per-frame data. read must run
 * first; it fills the flat arrays and empties the matrix cache. getFrameMatrix then builds
 * matrices one frame at a time into that cache, while getVertexFrame points straight into the
 * vertex array.
 */
#include "model/QXBoneTrack.h"

#include <cmath>
#include <cstring>

#include "core/QXMatrix3D.h"
#include "core/QXVector3.h"
#include "model/BoneRecordLayout.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "model files are read in place as little-endian");

namespace {

// count is in elements, not bytes. An absent array ends up empty, and the getters take emptiness
// to mean the data is not there.
template <class T>
void copyArray(std::vector<T>& out, const uint8_t* data, size_t offset, size_t count)
{
    out.clear();
    if (offset == BoneRecordLayout::kAbsent)
        return;
    out.resize(count);
    if (count)
        std::memcpy(out.data(), data + offset, count * sizeof(T));
}

}  // namespace

// Defined here because the header only declares QXMatrix3D, and destroying the cached matrices
// needs the complete type.
QXBoneTrack::QXBoneTrack() = default;
QXBoneTrack::~QXBoneTrack() = default;

void QXBoneTrack::read(const uint8_t* data, const BoneRecordLayout& layout)
{
    name = layout.name;
    parentName = layout.parentName;
    frameCount = static_cast<uint32_t>(layout.frameCount);
    // Widened to size_t so the products below are not worked out in 32 bits.
    const size_t frames = frameCount;
    // With no vertex array the count is forced to 0, which makes getVertexFrame return null
    // instead of indexing an empty vector.
    pointCount = layout.vertexFrames == BoneRecordLayout::kAbsent ? 0 : layout.pointCount;
    copyArray(vertexFrames, data, layout.vertexFrames, frames * 3 * static_cast<size_t>(pointCount));
    copyArray(frameInts, data, layout.frameInts, frames);
    copyArray(frameVectors, data, layout.frameVectors, 4 * frames);
    copyArray(positions, data, layout.positions, 3 * frames);
    copyArray(rotations, data, layout.rotations, 4 * frames);
    copyArray(matrices, data, layout.matrices, 12 * frames);
    // Matrices of an earlier record must not survive; pointers getFrameMatrix gave out before end
    // here.
    mMatrixCache.clear();
}

const QXMatrix3D* QXBoneTrack::getFrameMatrix(uint32_t frame) const
{
    if (frame >= frameCount)
        return nullptr;
    // Both arrays are needed: a bone with positions but no rotations falls back to its matrices.
    const bool quaternions = !positions.empty() && !rotations.empty();
    if (!quaternions && matrices.empty())
        return nullptr;
    // Sized on the first request only, so a bone that is never posed has no cache. This writes
    // despite the const, so calls on one bone must not overlap.
    if (mMatrixCache.empty())
        mMatrixCache.resize(frameCount);
    std::unique_ptr<QXMatrix3D>& slot = mMatrixCache[frame];
    if (!slot) {
        if (quaternions) {
            const float* p = &positions[3 * static_cast<size_t>(frame)];
            const float* q = &rotations[4 * static_cast<size_t>(frame)];
            // A zero quaternion (damaged data) would scale by 2 / 0: it stands
            // for no rotation instead.
            const float norm = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
            const QXVector3 at(p[0], p[1], p[2]);
            if (norm > 0.0f && std::isfinite(norm))
                slot.reset(QXMatrix3D::createFromQuaternion(at, q[0], q[1], q[2], q[3]));
            else
                slot.reset(QXMatrix3D::createFromQuaternion(at, 0.0f, 0.0f, 0.0f, 1.0f));
        } else {
            slot.reset(QXMatrix3D::createFromBone(matrices.data(), static_cast<int>(12 * frame)));
        }
    }
    return slot.get();
}

const float* QXBoneTrack::getVertexFrame(uint32_t frame) const
{
    if (pointCount <= 0 || frame >= frameCount)
        return nullptr;
    // With 10 points a frame, frame 2 starts at float 2 * 3 * 10 = 60.
    return &vertexFrames[static_cast<size_t>(frame) * 3 * static_cast<size_t>(pointCount)];
}
