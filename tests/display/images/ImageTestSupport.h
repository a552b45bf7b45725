// One device and one stage shared by every test of the binary: the Direct3D
// device on a hidden window (ImageEnvironment.cpp) where tests read pixels,
// the null device (NullImageEnvironment.cpp) where they do not, so that leak
// detection stays on for those. Trees are drawn into a 64 x 64 render texture
// through the engine's own QXRenderTexture::draw and read back through the
// device interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/QXAssets.h"
#include "core/QXScheduler.h"
#include "display/QXSprite.h"
#include "render/QXBitmapData.h"
#include "tests/support/OffscreenStage.h"

class DirectX9Context;
class EngineModules;
class OffscreenDevice;
class QXImage;
class QXRenderTexture;
class QXTexture;

constexpr int kTargetSize = 64;

// The stage's modules, wired as the application wires them, and the asset
// queue using them.
EngineModules& imageModules();

class ImageEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    static OffscreenDevice* device;
    static OffscreenStage* stage;
    static DirectX9Context* context;
};

// Each test builds its tree under `root`, draws it with frame(), and checks
// pixels of the result. Bitmaps and images made through the helpers are
// freed after the test.
class ImagePixelTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A width x height bitmap of one colour.
    QXBitmapData* solid(int width, int height, uint32_t argb);
    QXBitmapData* bitmap(int width, int height);
    // An image showing the bitmap's pixels, added to parent (root when null).
    QXImage* addImage(QXBitmapData* pixels, float x = 0.0f, float y = 0.0f, QXDisplayContainer* parent = nullptr);
    // Draws root into the target inside a frame and reads it back.
    const QXBitmapData& frame();
    uint32_t pixel(int x, int y) const { return shot.getPixel(x, y); }
    // Writes the last frame as a PPM into the build folder, for a look at a failure.
    void dump(const std::string& name) const;

    QXSprite* root = nullptr;
    QXRenderTexture* target = nullptr;
    QXBitmapData shot;
    std::vector<std::unique_ptr<QXBitmapData>> bitmaps;
    std::vector<QXDisplayObject*> objects;
};

// A pixel test with an asset queue of its own; the textures it loaded are
// freed after the test.
class AssetImageTest : public ImagePixelTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs 16 ms frames until done() holds, for at most five seconds.
    bool pumpUntil(const std::function<bool()>& done);

    QXAssets* assets = nullptr;
};

// Moves the scheduler's clock by ms.
inline void advance(int ms)
{
    QXScheduler::instance()->advance(static_cast<float>(ms));
}

// Colour channels of 0xAARRGGBB.
inline int red(uint32_t c)
{
    return (c >> 16) & 0xFF;
}
inline int green(uint32_t c)
{
    return (c >> 8) & 0xFF;
}
inline int blue(uint32_t c)
{
    return c & 0xFF;
}

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
