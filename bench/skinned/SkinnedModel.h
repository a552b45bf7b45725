// The character every side of the skinned benchmark draws: a tube of
// 50 rings of 40 vertices along x, bent by a chain of eight bones, each
// vertex weighted between the two bones whose middles it lies between, and
// one looping animation of 41 frames in which every joint swings about z.
// The layout of the crowd (100 characters on a 10 x 10 grid) and the camera
// are shared too, so that every side covers the same pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace skinned {

constexpr int kRings = 50;
constexpr int kRingVertices = 40;
constexpr int kVertices = kRings * kRingVertices;
constexpr int kBones = 8;
constexpr int kFrames = 41;
constexpr int kCharacters = 100;
constexpr float kLength = 4.0f;
constexpr float kRadius = 0.3f;
constexpr float kSpacing = 5.0f;
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr float kFovDegrees = 60.0f;
constexpr float kNear = 1.0f;
constexpr float kFar = 500.0f;
// The camera looks at the middle of the grid from the side and above; the
// up axis is z.
constexpr float kEye[3] = {22.5f, -30.0f, 40.0f};
constexpr float kTarget[3] = {22.5f, 22.5f, 0.0f};

struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
    // Two bones of the chain and their weights (summing to 1).
    uint8_t bones[2];
    float weights[2];
};

std::vector<Vertex> tubeVertices();
std::vector<uint16_t> tubeIndices();

// Where joint `bone` sits in the rest pose: x = bone * length / bones.
float jointX(int bone);
// The swing of a joint about z at a frame, in degrees, relative to its
// parent.
float jointDegrees(int bone, int frame);
// Each bone's skinning transform at a frame (rest pose to posed), as the
// three rows of a 3 x 4 matrix that maps column vectors, the translation
// last in each row: twelve floats a bone.
std::vector<float> boneRows(int frame);
// A vertex skinned at a frame with boneRows, for checking a side's pose.
void skinVertex(const Vertex& v, const std::vector<float>& rows, float out[3]);

// The crowd: character i stands at (x, y, 0) and starts at frame i % 41.
void placement(int character, float* x, float* y);

}  // namespace skinned
