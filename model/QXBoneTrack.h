#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct BoneRecordLayout;
struct QXMatrix3D;

// One bone of a skeleton file: for every frame either a 3 x 4 matrix or a
// position and a quaternion, turned into a matrix on first request and kept
// per frame. A bone may also carry per-frame vertex positions for the mesh
// chunk of its name, an integer and a four-float value a frame.
class QXBoneTrack {
public:
    QXBoneTrack();
    ~QXBoneTrack();
    QXBoneTrack(const QXBoneTrack&) = delete;
    QXBoneTrack& operator=(const QXBoneTrack&) = delete;

    // Copies the record laid out in data.
    void read(const uint8_t* data, const BoneRecordLayout& layout);

    // The bone's matrix at a frame, built once and kept by the bone (callers
    // neither change nor free it); null at or past frameCount or without
    // transforms. Quaternion data wins over matrices when both are there.
    const QXMatrix3D* getFrameMatrix(uint32_t frame) const;

    // The pointCount points (three floats each) of a frame, or null.
    const float* getVertexFrame(uint32_t frame) const;

    std::string name;
    std::string parentName;
    uint32_t frameCount = 0;
    // float[3F], quaternions float[4F] (x, y, z, w), and float[12F]: one
    // 3 x 4 matrix a frame, row by row, the fourth of each row the
    // translation.
    std::vector<float> positions;
    std::vector<float> rotations;
    std::vector<float> matrices;
    // Points per vertex frame, and frameCount x pointCount x 3 floats.
    int pointCount = 0;
    std::vector<float> vertexFrames;
    std::vector<int32_t> frameInts;
    std::vector<float> frameVectors;
    int index = -1;

private:
    mutable std::vector<std::unique_ptr<QXMatrix3D>> mMatrixCache;
};
