// Images of small textures drawn through the queue come from copies in a
// shared page. Frames read back from the GL device are compared with those
// the textures draw on their own, whatever the image's place, size, turn,
// flips and alpha, near a page's corner and far into it, and after new
// pixels and a device reset. Images on whole pixels at their own size are
// exact; turned, scaled by a fraction or moved by part of a pixel, a
// channel may differ by at most 2 in 255 (the filter's weights come from
// coordinates in the page rather than in the texture).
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

// The unit square onto target pixels: (x, y) is where its first corner goes,
// w x h its size, turned by angle (radians, clockwise on screen) about that
// corner; pixel centres on integers as the 2D display path places images.
QXMatrix3D placeAt(float x, float y, float w, float h, float angle = 0)
{
    const float c = std::cos(angle), s = std::sin(angle);
    QXMatrix3D m;
    m.m[0] = 2.0f * c * w / kTargetSize;
    m.m[1] = -2.0f * s * w / kTargetSize;
    m.m[4] = -2.0f * s * h / kTargetSize;
    m.m[5] = -2.0f * c * h / kTargetSize;
    m.m[12] = 2.0f * (x - 0.5f) / kTargetSize - 1.0f;
    m.m[13] = 1.0f - 2.0f * (y - 0.5f) / kTargetSize;
    return m;
}

struct Placing {
    const char* name;
    float x, y, scaleX, scaleY, angle;
    bool flipX, flipY;
    float alpha;
    // Whether the frame is pixel-identical anywhere in a page, and near a
    // page's corner; else within kTolerance.
    bool exact, exactNearCorner;
};

// The largest difference of a channel allowed where the frame is not exact.
constexpr int kTolerance = 2;

// Texel centres on pixel centres, magnified and minified between texels,
// off by part of a pixel, mirrored, faded, turned.
const Placing kPlacings[] = {
    {"OnTexels", 1, 1, 1, 1, 0, false, false, 1, true, true},
    {"Magnified", 2.25f, 3.5f, 3.3f, 3.3f, 0, false, false, 1, false, true},
    {"Minified", 5.4f, 0.7f, 0.6f, 0.6f, 0, false, false, 1, false, true},
    {"FlippedX", 1, 2, 1.5f, 1.5f, 0, true, false, 1, false, true},
    {"FlippedY", 3, 1, 1.25f, 1.25f, 0, false, true, 1, false, true},
    {"Faded", 1.3f, 1.6f, 2, 2, 0, false, false, 0.5f, false, true},
    {"OffByPartOfAPixel", 1.37f, 2.61f, 1, 1, 0, false, false, 1, false, false},
    {"ScaledByAFraction", 2, 1, 1.37f, 0.83f, 0, false, false, 1, false, false},
    {"Turned", 20, 2, 1, 1, 0.5236f, false, false, 1, false, false},
    {"TurnedAndScaled", 8, 30, 1.7f, 1.2f, -1.1345f, false, true, 0.8f, false, false},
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

    // Pictures that fill a page's first seven shelves and most of the
    // eighth, so that the pictures copied after them land far into the page.
    std::vector<QXTexture*> makeFillers()
    {
        std::vector<QXTexture*> fillers;
        const int cell = QXTextureAtlas::kMostSide;
        const int perShelf = QXTextureAtlas::kPageSize / cell;
        for (int i = 0; i < perShelf * perShelf - 1; ++i)
            fillers.push_back(makePattern(cell - 2, cell - 2, 100 + static_cast<uint32_t>(i)));
        return fillers;
    }

    // One frame: the fillers queued outside the target, then every picture
    // under one placing, in turn, overlapping: blended over what the one
    // before drew. Counts the draws it took.
    QXBitmapData drawFrame(const std::vector<QXTexture*>& pictures, const Placing& placing, int* draws,
                           const std::vector<QXTexture*>& fillers)
    {
        ctx()->beginFrame();
        ctx()->targetTexture(target, true, 0, 0);
        ctx()->clear(0.1f, 0.2f, 0.3f, 1, 1, 0, 1);
        const int before = ctx()->imageQueueDraws();
        const float colour[4] = {1, 0.8f, 1, placing.alpha};
        for (QXTexture* filler : fillers)
            EXPECT_TRUE(ctx()->queueImage(filler, QXRenderContext::BLEND_NORMAL, placeAt(-500, -500, 8, 8), colour,
                                          false, false));
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < pictures.size(); ++i) {
                const QXTexture* picture = pictures[i];
                const float step = static_cast<float>(round * pictures.size() + i) * 7;
                const QXMatrix3D m =
                    placeAt(placing.x + std::fmod(step, 40.0f), placing.y + step / 3, picture->width * placing.scaleX,
                            picture->height * placing.scaleY, placing.angle);
                EXPECT_TRUE(ctx()->queueImage(pictures[i], QXRenderContext::BLEND_NORMAL, m, colour, placing.flipX,
                                              placing.flipY));
            }
        QXBitmapData frame = readBack(target);
        *draws = ctx()->imageQueueDraws() - before;
        ctx()->endFrame();
        return frame;
    }

    // Draws each placing with copies and without, and compares the frames.
    // The frame without copies counts as the pictures' first, so the frame
    // with copies draws them from the page.
    void expectFramesAsWithoutCopies(const std::vector<QXTexture*>& pictures,
                                     const std::vector<QXTexture*>& fillers = {})
    {
        for (const Placing& placing : kPlacings) {
            SCOPED_TRACE(placing.name);
            int copiedDraws = 0, ownDraws = 0;
            ctx()->setTextureCopies(false);
            const QXBitmapData own = drawFrame(pictures, placing, &ownDraws, fillers);
            ctx()->setTextureCopies(true);
            const QXBitmapData copied = drawFrame(pictures, placing, &copiedDraws, fillers);
            EXPECT_EQ(ownDraws, static_cast<int>(2 * pictures.size() + fillers.size()));
            EXPECT_EQ(copiedDraws, 1);
            int differing = 0, most = 0;
            for (int y = 0; y < kTargetSize; ++y)
                for (int x = 0; x < kTargetSize; ++x) {
                    const int difference = largestChannelDifference(own.getPixel(x, y), copied.getPixel(x, y));
                    differing += difference != 0 ? 1 : 0;
                    most = std::max(most, difference);
                }
            if (placing.exact || (placing.exactNearCorner && fillers.empty()))
                EXPECT_EQ(differing, 0) << "largest difference " << most;
            else
                EXPECT_LE(most, kTolerance) << differing << " pixels differ";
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

// The same pictures copied after a page's worth of others, at its far
// corner, where coordinates in the page are largest.
TEST_F(AtlasPixelTest, ImagesDrawnFromCopiesFarIntoAPageMatchTheirOwnTextures)
{
    const std::vector<QXTexture*> fillers = makeFillers();
    const std::vector<QXTexture*> pictures = {makePattern(5, 7, 1), makePattern(3, 3, 2), makePattern(64, 64, 4),
                                              makePattern(13, 4, 3)};
    expectFramesAsWithoutCopies(pictures, fillers);
    for (QXTexture* picture : pictures) {
        QXTextureAtlas::Place place;
        ASSERT_TRUE(ctx()->atlas().find(picture, &place));
        EXPECT_GE(place.u0, 0.75f);
        EXPECT_GE(place.v0, 0.75f);
    }
}

// New pixels (the device object let go and uploaded again from the changed
// bitmap) reach the copy; after a device reset the copies are made again.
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
// not those of a picture copied into the room afterwards.
TEST_F(AtlasPixelTest, AnImageQueuedBeforeItsTextureWentKeepsItsPixels)
{
    const uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;
    QXTexture* gone = makeSolidTexture(kRed);
    QXTexture* later = makeSolidTexture(kGreen);
    const float white[4] = {1, 1, 1, 1};
    for (int frame = 0; frame < 2; ++frame) {
        ctx()->beginFrame();
        ctx()->targetTexture(target, true, 0, 0);
        ctx()->clear(0, 0, 0, 1, 1, 0, 1);
        ASSERT_TRUE(ctx()->queueImage(gone, QXRenderContext::BLEND_NORMAL, placeAt(2, 2, 8, 8), white, false, false));
        // Drawn in the first frame alone: its copy is made after gone's.
        if (frame == 0)
            ctx()->atlas().noteFrame(later);
        if (frame == 1) {
            textures.erase(std::find(textures.begin(), textures.end(), gone));
            gone->dispose();
            delete gone;
            ASSERT_TRUE(
                ctx()->queueImage(later, QXRenderContext::BLEND_NORMAL, placeAt(20, 2, 8, 8), white, false, false));
        }
        const QXBitmapData frameShot = readBack(target);
        ctx()->endFrame();
        if (frame == 1) {
            EXPECT_EQ(frameShot.getPixel(5, 5), kRed) << "the first image's own pixels";
            EXPECT_EQ(frameShot.getPixel(23, 5), kGreen);
        }
    }
}
