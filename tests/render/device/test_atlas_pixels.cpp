// Images of small textures drawn through the queue come from copies in a
// shared page. Frames read back from the GL device must be those the
// textures draw on their own, whatever the image's place, size, flips and
// alpha, and stay so after new pixels and a device reset.
#include "DeviceTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/QXByteArray.h"
#include "render/QXRenderContext.h"
#include "render/QXTexture.h"
#include "render/QXTextureAtlas.h"
#include "render/QXTextureFactory.h"

namespace {

// The unit square onto target pixels (x, y) to (x + w, y + h), pixel centres
// on integers as the 2D display path places images.
QXMatrix3D rectAt(float x, float y, float w, float h)
{
    QXMatrix3D m;
    m.m[0] = 2.0f * w / kTargetSize;
    m.m[5] = -2.0f * h / kTargetSize;
    m.m[12] = 2.0f * (x - 0.5f) / kTargetSize - 1.0f;
    m.m[13] = 1.0f - 2.0f * (y - 0.5f) / kTargetSize;
    return m;
}

struct Placing {
    const char* name;
    float x, y, scale;
    bool flipX, flipY;
    float alpha;
};

// Texel centres on pixel centres, magnified and minified between texels,
// off by part of a pixel, mirrored, faded.
const Placing kPlacings[] = {
    {"OnTexels", 1, 1, 1, false, false, 1},          {"Magnified", 2.25f, 3.5f, 3.3f, false, false, 1},
    {"Minified", 5.4f, 0.7f, 0.6f, false, false, 1}, {"FlippedX", 1, 2, 1.5f, true, false, 1},
    {"FlippedY", 3, 1, 1.25f, false, true, 1},       {"Faded", 1.3f, 1.6f, 2, false, false, 0.5f},
};

int largestChannelDifference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

class AtlasPixelTest : public DeviceTest {
protected:
    void TearDown() override
    {
        ctx()->setTextureCopies(true);
        DeviceTest::TearDown();
    }

    // A picture whose every pixel differs from its neighbours, some half
    // transparent, so a texel taken from a neighbour, the border or another
    // copy shows.
    QXTexture* makePattern(int width, int height, uint32_t seed)
    {
        bitmaps.emplace_back(new QXBitmapData(width, height));
        QXBitmapData* pixels = bitmaps.back().get();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t rgb = (seed * 2654435761u) ^ (static_cast<uint32_t>(y * 977 + x) * 40503u);
                pixels->setPixel(x, y, ((x + y) % 3 == 0 ? 0x80000000u : 0xFF000000u) | (rgb & 0xFFFFFFu));
            }
        QXTexture* texture = ctx()->createTexture(width, height, QXContext::TEXTURE_BGRA, false, false, pixels);
        textures.push_back(texture);
        return texture;
    }

    // The frame of every texture under one placing, in turn, overlapping:
    // blended over what the one before drew. Counts the draws it took.
    QXBitmapData drawFrame(const std::vector<QXTexture*>& pictures, const Placing& placing, int* draws)
    {
        ctx()->clear(0.1f, 0.2f, 0.3f, 1, 1, 0, 1);
        const int before = ctx()->imageQueueDraws();
        const float colour[4] = {1, 0.8f, 1, placing.alpha};
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < pictures.size(); ++i) {
                const QXTexture* picture = pictures[i];
                const float step = static_cast<float>(round * pictures.size() + i) * 7;
                const QXMatrix3D m = rectAt(placing.x + std::fmod(step, 40.0f), placing.y + step / 3,
                                            picture->width * placing.scale, picture->height * placing.scale);
                EXPECT_TRUE(ctx()->queueImage(pictures[i], QXRenderContext::BLEND_NORMAL, m, colour, placing.flipX,
                                              placing.flipY));
            }
        QXBitmapData frame = readBack(target);
        *draws = ctx()->imageQueueDraws() - before;
        return frame;
    }

    // Draws each placing with copies and without, and compares the frames.
    void expectFramesAsWithoutCopies(const std::vector<QXTexture*>& pictures)
    {
        for (const Placing& placing : kPlacings) {
            SCOPED_TRACE(placing.name);
            int copiedDraws = 0, ownDraws = 0;
            ctx()->setTextureCopies(false);
            const QXBitmapData own = drawFrame(pictures, placing, &ownDraws);
            ctx()->setTextureCopies(true);
            const QXBitmapData copied = drawFrame(pictures, placing, &copiedDraws);
            EXPECT_EQ(ownDraws, static_cast<int>(2 * pictures.size()));
            EXPECT_EQ(copiedDraws, 1);
            int differing = 0, most = 0;
            for (int y = 0; y < kTargetSize; ++y)
                for (int x = 0; x < kTargetSize; ++x) {
                    const int difference = largestChannelDifference(own.getPixel(x, y), copied.getPixel(x, y));
                    differing += difference != 0 ? 1 : 0;
                    most = std::max(most, difference);
                }
            EXPECT_EQ(differing, 0) << "largest difference " << most;
        }
    }
};

}  // namespace

TEST_F(AtlasPixelTest, ImagesDrawnFromCopiesMatchTheirOwnTextures)
{
    std::vector<uint8_t> file = readFileBytes(fixturePath("plasma64.png"));
    ASSERT_FALSE(file.empty());
    std::unique_ptr<QXByteArray> bytes(byteArrayOf(file));
    std::string error;
    QXTexture* fromFile = createTextureFromFileBytes(bytes.get(), &error);
    ASSERT_NE(fromFile, nullptr) << error;
    textures.push_back(fromFile);
    expectFramesAsWithoutCopies({makePattern(5, 7, 1), makePattern(3, 3, 2), fromFile, makePattern(13, 4, 3)});
}

// New pixels (the device object let go and uploaded again from the changed
// bitmap) reach the copy; after a device reset the page comes back whole.
TEST_F(AtlasPixelTest, CopiesFollowNewPixelsAndADeviceReset)
{
    std::vector<QXTexture*> pictures = {makePattern(6, 6, 1), makePattern(4, 9, 2)};
    expectFramesAsWithoutCopies(pictures);
    QXBitmapData* pixels = bitmaps.front().get();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            pixels->setPixel(x, y, 0xFF00FF00u ^ static_cast<uint32_t>(x * 40 + y));
    pictures[0]->releaseGPU();
    expectFramesAsWithoutCopies(pictures);

    ctx()->resetDevice(DeviceEnvironment::stage);
    target = makeTarget();
    expectFramesAsWithoutCopies(pictures);
}

// An image queued from a copy whose texture goes before the queue is drawn
// (a listener inside the draw frees it) shows the pixels it was queued with,
// not those of a picture copied into the room afterwards. The later picture
// was uploaded before (drawn with a shader, say), so its copy needs no upload.
TEST_F(AtlasPixelTest, AnImageQueuedBeforeItsTextureWentKeepsItsPixels)
{
    const uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;
    QXTexture* gone = makeSolidTexture(kRed);
    QXTexture* later = makeSolidTexture(kGreen);
    ASSERT_TRUE(later->uploadGPU());
    const float white[4] = {1, 1, 1, 1};
    ASSERT_TRUE(ctx()->queueImage(gone, QXRenderContext::BLEND_NORMAL, rectAt(2, 2, 8, 8), white, false, false));
    textures.erase(std::find(textures.begin(), textures.end(), gone));
    gone->dispose();
    delete gone;
    ASSERT_TRUE(ctx()->queueImage(later, QXRenderContext::BLEND_NORMAL, rectAt(20, 2, 8, 8), white, false, false));
    const QXBitmapData frame = readBack(target);
    EXPECT_EQ(frame.getPixel(5, 5), kRed) << "the first image's own pixels";
    EXPECT_EQ(frame.getPixel(23, 5), kGreen);
}
