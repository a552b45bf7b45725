// One hidden 64 x 64 window and one DirectX9Context shared by every test of a
// binary, plus small helpers to draw quads into a render target and read it
// back through the device interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/QXMatrix3D.h"
#include "render/QXBitmapData.h"
#include "render/d3d9/DirectX9Context.h"
#include "tests/support/OffscreenDevice.h"
#include "tests/support/OffscreenRenderWindow.h"
#include "tests/support/TestFiles.h"

class QXIndexBuffer;
class QXTexture;
class QXVertexBuffer;

constexpr int kTargetSize = 64;

// The colours the device tests draw with (as `acolor`), and what they read
// back as, opaque, in ARGB.
inline constexpr float kWhite[4] = {1, 1, 1, 1};
inline constexpr float kRed[4] = {1, 0, 0, 1};
inline constexpr float kGreen[4] = {0, 1, 0, 1};
inline constexpr float kBlue[4] = {0, 0, 1, 1};
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueRed = 0xFFFF0000u;
constexpr uint32_t kOpaqueGreen = 0xFF00FF00u;
constexpr uint32_t kOpaqueBlue = 0xFF0000FFu;

class DeviceEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    static OffscreenDevice* device;
    static OffscreenRenderWindow* stage;
    static DirectX9Context* context;
};

// Each test starts from a reset device (default states) and a fresh render
// target of kTargetSize, cleared to opaque black.
class DeviceTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    DirectX9Context* ctx() { return DeviceEnvironment::context; }
    // A render target made and bound, with its own depth-stencil surface.
    QXTexture* makeTarget();
    QXTexture* makeSolidTexture(uint32_t argb);
    // Draws the quad (x0, y0)-(x1, y1) in target pixels at depth z with the
    // image program 700, uv 0..1, the colour as `acolor`.
    void drawQuad(QXTexture* texture, float x0, float y0, float x1, float y1, float z, const float color[4],
                  bool pointFilter = true, int programId = 700);
    QXBitmapData readBack(QXTexture* target);
    // Deletes the quad's buffers, as a LOSTED listener would release them.
    void releaseQuad();
    // Deletes the quad's vertex buffer alone: the next is made where it was.
    void releaseQuadVertices();

    QXTexture* target = nullptr;
    std::vector<QXTexture*> textures;
    std::vector<std::unique_ptr<QXBitmapData>> bitmaps;

private:
    QXVertexBuffer* quadVertices = nullptr;
    QXIndexBuffer* quadIndices = nullptr;
};

// Maps target pixels (y down) to clip space, for row vectors.
QXMatrix3D pixelProjection(float width, float height);
// A byte array holding the bytes, read position 0; the caller deletes it.
class QXByteArray;
QXByteArray* byteArrayOf(const std::vector<uint8_t>& bytes);
std::string fixturePath(const std::string& name);
