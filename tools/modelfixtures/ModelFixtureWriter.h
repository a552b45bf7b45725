#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the engine's binary model files from plain descriptions. It is
// written from the file layouts alone and shares no code with the engine's
// readers, so a fault in a reader cannot hide behind the same fault here.
// Every count is written as given: a description may disagree with its own
// arrays, which is how tests build damaged files.
namespace modelfix {

struct MeshChunk {
    std::string name;
    std::string texture;
    int32_t kindWord = 0;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    // An empty array is written as absent (its flag byte 0).
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint32_t> colours;
    std::vector<float> uv;
    std::vector<float> uv2;
    std::vector<uint32_t> boneIndices;
    std::vector<uint32_t> boneWeights;
    std::vector<uint16_t> indices;
    // The palette is written only when paletteFlag > 0.
    int32_t paletteFlag = 0;
    std::vector<uint32_t> palette;
};

struct Mesh {
    std::string magic = "MESH_FILE";
    uint16_t version = 262;
    float box[6] = {0, 0, 0, 0, 0, 0};
    uint8_t flag = 0;
    std::vector<MeshChunk> chunks;
    // -1: the number of chunks.
    int32_t chunkCountOverride = -1;
};

struct Bone {
    std::string name;
    std::string parent;
    int32_t frameCount = 0;
    // Points per vertex frame; frameCount x pointCount x 3 floats follow when
    // above 0.
    int32_t pointCount = 0;
    std::vector<float> vertexFrames;
    bool hasFrameInts = false;
    std::vector<int32_t> frameInts;
    bool hasFrameVectors = false;
    std::vector<float> frameVectors;
    bool hasTransforms = false;
    // 0: twelve floats a frame; otherwise a position and a quaternion.
    uint8_t transformKind = 0;
    std::vector<float> positions;
    std::vector<float> rotations;
    std::vector<float> matrices;
};

struct Skeleton {
    std::string magic = "SKELETON_FILE";
    uint16_t version = 262;
    uint8_t flag = 0;
    std::vector<Bone> bones;
    int32_t boneCountOverride = -1;
};

std::string writeMesh(const Mesh& mesh);
std::string writeSkeleton(const Skeleton& skeleton);

// Packs four bytes into one little-endian word: b0 in the lowest byte.
uint32_t packBytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);

}  // namespace modelfix
