#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/QXObject.h"

class QXChunk;
class QXIndexBuffer;
class QXSkeleton;
class QXVertexBuffer;
struct QXMatrix3D;

// A weapon trail made from a mesh record whose name begins with "ribb.": two
// end points (the centres of the record's two groups of four points), the
// bone that carries them, a texture and a segment count. It owns the static
// strip the trail is drawn with: per vertex (position along the trail, edge
// 0 or 1, vertex number), and two triangles a segment. Entities keep the
// trail's points; the draw picks them by vertex number.
class QXRibbon : public QXObject {
public:
    static constexpr int kMinSegments = 2;
    static constexpr int kMaxSegments = 48;

    QXRibbon() = default;
    // Deletes the chunk it was made from, which it owns.
    ~QXRibbon() override;

    // ends: end A x, y, z, then end B. The count is kept within 2 to 48.
    void init(const float* ends, const std::string& textureName, int count);

    // Made on first use; null before init.
    QXVertexBuffer* getVertexBuffer();
    QXIndexBuffer* getIndexBuffer();
    void releaseGPU() override;
    bool hasGPU() override { return mVertexBuffer && mIndexBuffer; }
    bool uploadGPU() override;
    void dispose() override;

    const std::vector<float>& getVertexData();
    const std::vector<uint16_t>& getIndexData();

    // The two ends transformed by the matrix as points (six floats, end A
    // then end B), or null without a matrix. The result lies in one scratch
    // record shared with getBoneEnds, valid until the next call of either.
    const float* transformEnds(const QXMatrix3D* matrix) const;
    // The ends carried by a bone at a frame: the bone named boneName, or
    // without a name the ribbon's own bone number; with a matrix, the bone's
    // matrix followed by it. Null when the skeleton is missing or not loaded,
    // the bone is unknown or has no matrix at the frame.
    const float* getBoneEnds(QXSkeleton* skeleton, uint32_t frame, const QXMatrix3D* matrix,
                             const std::string& boneName) const;

    // The record the ribbon was made from; owned.
    QXChunk* chunk = nullptr;
    int bone = -1;
    std::string texture;
    float endA[3] = {0, 0, 0};
    float endB[3] = {0, 0, 0};
    // 0 until init.
    int segments = 0;

private:
    struct VertexBufferRelease {
        void operator()(QXVertexBuffer* buffer) const;
    };
    struct IndexBufferRelease {
        void operator()(QXIndexBuffer* buffer) const;
    };

    std::unique_ptr<QXVertexBuffer, VertexBufferRelease> mVertexBuffer;
    std::unique_ptr<QXIndexBuffer, IndexBufferRelease> mIndexBuffer;
    std::vector<float> mVertexData;
    std::vector<uint16_t> mIndexData;
};
