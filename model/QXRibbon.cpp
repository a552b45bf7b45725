/*
 * Builds the fixed strip geometry of a trail and computes where its two ends stand for a given
 * matrix or bone. The vertex and index arrays are filled on first use from the segment count, then
 * uploaded to GPU buffers that can be released and made again from them. Nothing is built until
 * init has set the count. End points are returned in one static array shared by all ribbons, so a
 * caller must use or copy them before asking again.
 */
#include "model/QXRibbon.h"

#include "core/QXMatrix3D.h"
#include "model/QXBoneTrack.h"
#include "model/QXChunk.h"
#include "model/QXSkeleton.h"
#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXIndexBuffer.h"
#include "render/QXVertexBuffer.h"

namespace {

// Shared by every ribbon: the trail update reads the ends once per frame and
// must not allocate.
float sEnds[6];
QXMatrix3D sBoneMatrix;

}  // namespace

void QXRibbon::VertexBufferRelease::operator()(QXVertexBuffer* buffer) const
{
    buffer->dispose();
    delete buffer;
}

void QXRibbon::IndexBufferRelease::operator()(QXIndexBuffer* buffer) const
{
    buffer->dispose();
    delete buffer;
}

QXRibbon::~QXRibbon()
{
    releaseGPU();
    QXFreeGPUManager::forget(this);
    delete chunk;
}

void QXRibbon::init(const float* ends, const std::string& textureName, int count)
{
    for (int i = 0; i < 3; ++i) {
        endA[i] = ends[i];
        endB[i] = ends[3 + i];
    }
    texture = textureName;
    // A count of 5 stays 5, while 1 or -3 becomes 2 and 100 becomes 48.
    const float wanted = static_cast<float>(count);
    if (wanted > static_cast<float>(kMinSegments) && wanted < static_cast<float>(kMaxSegments))
        segments = count;
    else if (wanted >= static_cast<float>(kMaxSegments))
        segments = kMaxSegments;
    else
        segments = kMinSegments;
    // Arrays and buffers are sized by the segment count, and the getters build only what is
    // absent, so old ones left here would keep the old size.
    mVertexData.clear();
    mIndexData.clear();
    releaseGPU();
}

const std::vector<float>& QXRibbon::getVertexData()
{
    if (mVertexData.empty() && segments > 1) {
        // Positions start at 0 and stop short of 1: with 4 segments length is 8, the pairs lie at
        // 0, 0.25, 0.5 and 0.75, and the vertex numbers run from 0 to 7.
        const float length = static_cast<float>(2 * segments);
        mVertexData.reserve(static_cast<size_t>(6 * segments));
        for (int k = 0; k < segments; ++k) {
            const int i = 2 * k;
            const float along = static_cast<float>(i) / length;
            mVertexData.insert(mVertexData.end(), {along, 0.0f, static_cast<float>(i)});
            mVertexData.insert(mVertexData.end(), {along, 1.0f, static_cast<float>(i + 1)});
        }
    }
    return mVertexData;
}

const std::vector<uint16_t>& QXRibbon::getIndexData()
{
    if (mIndexData.empty() && segments > 1) {
        mIndexData.reserve(static_cast<size_t>(6 * (segments - 1)));
        // The count is of vertex pairs, so there is one quad fewer: 4 segments give 3 quads and 18
        // indices. The quad at k = 1 uses 2, 3, 4 and 3, 4, 5; these two wind in opposite
        // directions, which matters to face culling. At 48 segments the highest index is 95.
        for (int k = 0; k + 1 < segments; ++k) {
            const uint16_t b = static_cast<uint16_t>(2 * k);
            for (int offset : {0, 1, 2, 1, 2, 3})
                mIndexData.push_back(static_cast<uint16_t>(b + offset));
        }
    }
    return mIndexData;
}

QXVertexBuffer* QXRibbon::getVertexBuffer()
{
    // Without a context, or when creation fails, the pointer stays null and a later call tries
    // again.
    if (mVertexBuffer || segments <= 1 || !QXContext::instance)
        return mVertexBuffer.get();
    const std::vector<float>& data = getVertexData();
    mVertexBuffer.reset(QXContext::instance->createVertexBuffer(2 * segments, 3));
    if (mVertexBuffer)
        mVertexBuffer->upload(data.data(), 0, 2 * segments);
    return mVertexBuffer.get();
}

QXIndexBuffer* QXRibbon::getIndexBuffer()
{
    if (mIndexBuffer || segments <= 1 || !QXContext::instance)
        return mIndexBuffer.get();
    const std::vector<uint16_t>& data = getIndexData();
    const int count = static_cast<int>(data.size());
    mIndexBuffer.reset(QXContext::instance->createIndexBuffer(count));
    if (mIndexBuffer)
        mIndexBuffer->upload(data.data(), 0, count);
    return mIndexBuffer.get();
}

bool QXRibbon::uploadGPU()
{
    if (hasGPU())
        return true;
    getVertexBuffer();
    getIndexBuffer();
    // True only with both buffers. If one could not be made, the next call makes just the missing
    // one.
    return hasGPU();
}

void QXRibbon::releaseGPU()
{
    mVertexBuffer.reset();
    mIndexBuffer.reset();
}

void QXRibbon::dispose()
{
    // The chunk and the CPU arrays stay until destruction.
    releaseGPU();
    QXFreeGPUManager::forget(this);
    QXObject::dispose();
}

const float* QXRibbon::transformEnds(const QXMatrix3D* matrix) const
{
    if (!matrix)
        return nullptr;
    const float* m = matrix->m;
    const float* ends[2] = {endA, endB};
    for (int e = 0; e < 2; ++e) {
        const float x = ends[e][0], y = ends[e][1], z = ends[e][2];
        // The point is a row vector with w = 1 and the translation sits in m[12] to m[14]: an
        // identity matrix with m[12] set to 5 takes (1, 2, 3) to (6, 2, 3).
        sEnds[3 * e] = x * m[0] + y * m[4] + z * m[8] + m[12];
        sEnds[3 * e + 1] = x * m[1] + y * m[5] + z * m[9] + m[13];
        sEnds[3 * e + 2] = x * m[2] + y * m[6] + z * m[10] + m[14];
    }
    return sEnds;
}

const float* QXRibbon::getBoneEnds(QXSkeleton* skeleton, uint32_t frame, const QXMatrix3D* matrix,
                                   const std::string& boneName) const
{
    if (!skeleton || !skeleton->isLoaded())
        return nullptr;
    QXBoneTrack* track = nullptr;
    if (boneName.empty()) {
        if (bone < 0 || static_cast<size_t>(bone) >= skeleton->bones.size())
            return nullptr;
        track = skeleton->bones[static_cast<size_t>(bone)];
    } else {
        // A given name replaces the ribbon's own number entirely: an unknown one ends in null,
        // with no fallback to bone.
        track = skeleton->getBone(boneName);
    }
    const QXMatrix3D* boneMatrix = track ? track->getFrameMatrix(frame) : nullptr;
    if (!boneMatrix)
        return nullptr;
    if (!matrix)
        return transformEnds(boneMatrix);
    QXMatrix3D::multiply(*boneMatrix, *matrix, sBoneMatrix);
    return transformEnds(&sBoneMatrix);
}
