/*
 * Builds the tube mesh, its bone chain and the grid positions from formulas alone, with no state
 * kept between calls. tubeVertices gives each vertex two neighbouring bones and their weights, and
 * tubeIndices relies on its ring-by-ring order. boneRows chains one frame's joint turns into flat
 * rows, which skinVertex finds again by bone number.
 */
#include "bench/skinned/SkinnedModel.h"

#include <algorithm>
#include <cmath>

namespace skinned {

namespace {

constexpr float kPi = 3.14159265f;

// A 3 x 4 transform of column vectors: p' = a p + t.
struct Affine {
    float a[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float t[3] = {0, 0, 0};
};

// The result applies second, then first. It is built in a fresh Affine, so boneRows can assign it
// over its own argument.
Affine compose(const Affine& first, const Affine& second)
{
    Affine r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.a[i][j] =
                first.a[i][0] * second.a[0][j] + first.a[i][1] * second.a[1][j] + first.a[i][2] * second.a[2][j];
        r.t[i] = first.a[i][0] * second.t[0] + first.a[i][1] * second.t[1] + first.a[i][2] * second.t[2] + first.t[i];
    }
    return r;
}

// A turn about z through the point (x, 0, 0).
Affine pivotTurn(float degrees, float x)
{
    const float c = std::cos(degrees * kPi / 180.0f), s = std::sin(degrees * kPi / 180.0f);
    Affine r;
    r.a[0][0] = c;
    r.a[0][1] = -s;
    r.a[1][0] = s;
    r.a[1][1] = c;
    // This shift holds the pivot still: for 90 degrees and x = 2, t is (2, -2, 0), so (2, 0, 0)
    // stays and (3, 0, 0) goes to (2, 1, 0).
    r.t[0] = x - c * x;
    r.t[1] = -s * x;
    return r;
}

}  // namespace

std::vector<Vertex> tubeVertices()
{
    std::vector<Vertex> out;
    out.reserve(kVertices);
    const float segment = kLength / kBones;
    for (int ring = 0; ring < kRings; ++ring) {
        const float x = kLength * static_cast<float>(ring) / (kRings - 1);
        const float along = x / segment - 0.5f;
        // The clamps leave each end on a single bone. Ring 7 has along = 0.643, so bones 0 and 1
        // weigh 0.357 and 0.643; the last ring has along = 7.5, so first is 6 and bone 7 takes the
        // full weight.
        const int first = std::clamp(static_cast<int>(std::floor(along)), 0, kBones - 2);
        const float w1 = std::clamp(along - static_cast<float>(first), 0.0f, 1.0f);
        for (int k = 0; k < kRingVertices; ++k) {
            const float a = 2.0f * kPi * static_cast<float>(k) / kRingVertices;
            Vertex v{};
            v.position[0] = x;
            v.position[1] = kRadius * std::cos(a);
            v.position[2] = kRadius * std::sin(a);
            v.normal[1] = std::cos(a);
            v.normal[2] = std::sin(a);
            v.uv[0] = x / kLength;
            v.uv[1] = static_cast<float>(k) / kRingVertices;
            v.bones[0] = static_cast<uint8_t>(first);
            v.bones[1] = static_cast<uint8_t>(first + 1);
            v.weights[0] = 1.0f - w1;
            v.weights[1] = w1;
            out.push_back(v);
        }
    }
    return out;
}

std::vector<uint16_t> tubeIndices()
{
    std::vector<uint16_t> out;
    for (int ring = 0; ring + 1 < kRings; ++ring) {
        for (int k = 0; k < kRingVertices; ++k) {
            const auto a = static_cast<uint16_t>(ring * kRingVertices + k);
            // The modulo closes the ring: for ring 0 and k = 39 the corners a, b, c, d are 39, 0,
            // 40, 79.
            const auto b = static_cast<uint16_t>(ring * kRingVertices + (k + 1) % kRingVertices);
            const auto c = static_cast<uint16_t>(b + kRingVertices);
            const auto d = static_cast<uint16_t>(a + kRingVertices);
            out.insert(out.end(), {a, b, c, a, c, d});
        }
    }
    return out;
}

float jointX(int bone)
{
    return kLength * static_cast<float>(bone) / kBones;
}

float jointDegrees(int bone, int frame)
{
    // Frame 41 would equal frame 0, so the loop closes without a doubled frame.
    return 25.0f * std::sin(2.0f * kPi * static_cast<float>(frame) / kFrames + 0.8f * static_cast<float>(bone));
}

std::vector<float> boneRows(int frame)
{
    std::vector<float> rows;
    rows.reserve(12 * kBones);
    Affine global;
    for (int bone = 0; bone < kBones; ++bone) {
        // The pivots are rest-pose positions, so the product already maps rest pose to posed and
        // needs no inverse rest matrix.
        global = compose(global, pivotTurn(jointDegrees(bone, frame), jointX(bone)));
        for (int r = 0; r < 3; ++r)
            rows.insert(rows.end(), {global.a[r][0], global.a[r][1], global.a[r][2], global.t[r]});
    }
    return rows;
}

// out must not be v.position, which is still read after out[0] is written.
void skinVertex(const Vertex& v, const std::vector<float>& rows, float out[3])
{
    for (int r = 0; r < 3; ++r) {
        out[r] = 0.0f;
        for (int i = 0; i < 2; ++i) {
            const float* m = &rows[12 * static_cast<size_t>(v.bones[i]) + 4 * static_cast<size_t>(r)];
            out[r] += v.weights[i] * (m[0] * v.position[0] + m[1] * v.position[1] + m[2] * v.position[2] + m[3]);
        }
    }
}

void placement(int character, float* x, float* y)
{
    *x = static_cast<float>(character % 10) * kSpacing;
    *y = static_cast<float>(character / 10) * kSpacing;
}

}  // namespace skinned
