// Pixel tests of the device interface: every frame is read back through
// QXContext::copyToBitmapData and compared with the pixels expected.
#include "DeviceTestSupport.h"

#include <png.h>

#include <cmath>
#include <cstring>

#include "core/QXByteArray.h"
#include "core/QXRectangle.h"
#include "render/QXIndexBuffer.h"
#include "render/QXTexture.h"
#include "render/QXTextureFactory.h"
#include "render/QXVertexBuffer.h"
#include "render/d3d9/DirectX9IndexBuffer.h"

// The variable exists only so that the call runs during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment, so it must not be deleted here.
testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

namespace {

// Counts pixels that differ from the expected colour inside the rectangle and
// from `outside` elsewhere.
int mismatches(const QXBitmapData& bitmap, int left, int top, int right, int bottom, uint32_t inside, uint32_t outside)
{
    int wrong = 0;
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            // Left and top are inside, right and bottom are not: 10, 20, 30, 25 covers 20 by 5
            // pixels. An empty rectangle such as 0, 0, 0, 0 puts each pixel outside, and `inside`
            // then has no effect.
            bool in = x >= left && x < right && y >= top && y < bottom;
            if (bitmap.getPixel(x, y) != (in ? inside : outside))
                ++wrong;
        }
    return wrong;
}

// Shift 24 gives alpha, 16 red, 8 green and 0 blue.
int channel(uint32_t argb, int shift)
{
    return static_cast<int>((argb >> shift) & 0xFF);
}

// Decodes with libpng, apart from the device's own loader, to get an independent reference. If the
// file cannot be opened the result is empty and width and height stay untouched, so callers start
// them at 0 and check them.
std::vector<uint32_t> decodePng(const std::string& path, int* width, int* height)
{
    png_image image;
    // The simplified libpng interface requires a zeroed structure with its version set before
    // reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return pixels;
    // Bytes in the order blue, green, red, alpha read as 0xAARRGGBB in a little-endian uint32_t,
    // the layout getPixel returns.
    image.format = PNG_FORMAT_BGRA;
    pixels.resize(image.width * image.height);
    // A row stride of 0 means tightly packed rows, so pixel (x, y) is found at y * width + x.
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return pixels;
}

}  // namespace

TEST_F(DeviceTest, ClearFillsTheWholeTargetWithTheColour)
{
    ctx()->clear(0.2f, 0.4f, 0.6f, 0.8f, 1, 0, 1);
    QXBitmapData bitmap = readBack(target);
    ASSERT_EQ(bitmap.getWidth(), kTargetSize);
    ASSERT_EQ(bitmap.getHeight(), kTargetSize);
    // Each channel times 255: alpha 0.8 is 204, red 0.2 is 51, green 0.4 is 102 and blue 0.6 is
    // 153.
    uint32_t expected = (204u << 24) | (51u << 16) | (102u << 8) | 153u;
    EXPECT_EQ(mismatches(bitmap, 0, 0, 0, 0, 0, expected), 0);
}

TEST_F(DeviceTest, PngQuadLandsOnExactPixelsUnderTheHalfPixelRule)
{
    std::vector<uint8_t> file = readFileBytes(fixturePath("plasma64.png"));
    ASSERT_FALSE(file.empty());
    QXByteArray* bytes = byteArrayOf(file);
    std::string error;
    QXTexture* texture = createTextureFromFileBytes(bytes, &error);
    ASSERT_NE(texture, nullptr) << error;
    textures.push_back(texture);
    EXPECT_EQ(texture->getWidth(), 64);
    EXPECT_EQ(texture->getHeight(), 64);
    // Creating the texture reads its size but uploads nothing; the first draw does that.
    EXPECT_FALSE(texture->hasGPU());

    // Direct3D 9 puts pixel centres on integers: a quad from -0.5 to 63.5
    // maps every texel centre onto a pixel centre, so even linear filtering
    // reproduces the picture exactly. Any half-pixel error blends neighbours.
    drawQuad(texture, -0.5f, -0.5f, 63.5f, 63.5f, 0, kWhite, false);
    EXPECT_TRUE(texture->hasGPU());
    QXBitmapData bitmap = readBack(target);
    int width = 0, height = 0;
    std::vector<uint32_t> expected = decodePng(fixturePath("plasma64.png"), &width, &height);
    ASSERT_EQ(width, 64);
    // Differences are counted first, so a shifted picture gives one failure instead of thousands.
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (bitmap.getPixel(x, y) != expected[static_cast<size_t>(y) * 64 + x])
                ++wrong;
    EXPECT_EQ(wrong, 0);
    delete bytes;
}

TEST_F(DeviceTest, QuadOnIntegerEdgesCoversThePixelsWhoseCentresItContains)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    // With pixel centres on integers, column 10 lies exactly on the left edge and is drawn, while
    // column 30 lies on the right edge and is not. The same rule keeps row 20 and drops row 25.
    drawQuad(white, 10, 20, 30, 25, 0, kRed);
    EXPECT_EQ(mismatches(readBack(target), 10, 20, 30, 25, kOpaqueRed, kOpaqueBlack), 0);
}

TEST_F(DeviceTest, CounterClockwiseQuadIsCulledByDefault)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    // Swapping the x edges reverses the winding on screen.
    drawQuad(white, 40, 0, 0, 40, 0, kRed);
    EXPECT_EQ(mismatches(readBack(target), 0, 0, 0, 0, 0, kOpaqueBlack), 0);
    ctx()->setCullMode(QXContext::CULL_NONE);
    drawQuad(white, 40, 0, 0, 40, 0, kRed);
    EXPECT_EQ(mismatches(readBack(target), 0, 0, 40, 40, kOpaqueRed, kOpaqueBlack), 0);
    // Now the ordinary winding is the one removed: a green quad that got through would replace the
    // red left by the previous draw.
    ctx()->setCullMode(QXContext::CULL_CW);
    drawQuad(white, 0, 0, 40, 40, 0, kGreen);
    EXPECT_EQ(mismatches(readBack(target), 0, 0, 40, 40, kOpaqueRed, kOpaqueBlack), 0);
}

namespace {

// Source (0.6, 0.2, 0.8, 0.4) drawn over destination (0.2, 0.4, 0.6, 0.8).
const float kSource[4] = {0.6f, 0.2f, 0.8f, 0.4f};
const float kDest[4] = {0.2f, 0.4f, 0.6f, 0.8f};

// The cases must keep the numbering of the QXContext blend constants, which the test passes in
// directly; the default stands for BLEND_INV_DEST_ALPHA. The index c runs red, green, blue, alpha,
// so factors 2, 3, 6 and 7 vary by channel while 4, 5, 8 and 9 use alpha for all four.
float factorValue(int factor, int c)
{
    switch (factor) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return kSource[c];
    case 3:
        return 1 - kSource[c];
    case 4:
        return kSource[3];
    case 5:
        return 1 - kSource[3];
    case 6:
        return kDest[c];
    case 7:
        return 1 - kDest[c];
    case 8:
        return kDest[3];
    default:
        return 1 - kDest[3];
    }
}

// Works out source * factor + destination * factor for each channel. With source alpha (4) and
// zero (0), red is 0.6 * 0.4 = 0.24, stored as 61, and alpha is 0.4 * 0.4 = 0.16, stored as 41.
uint32_t blendResult(int sourceFactor, int destFactor)
{
    // Channels in argb order; the 8-bit stored destination is what blends.
    const int order[4] = {3, 0, 1, 2};
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        int c = order[i];
        float value =
            kSource[c] * factorValue(sourceFactor, c) + std::round(kDest[c] * 255) / 255 * factorValue(destFactor, c);
        // The target saturates, so the sum must too: with both factors one, blue would be 0.8 +
        // 0.6 = 1.4.
        value = std::fmin(1.0f, std::fmax(0.0f, value));
        result = (result << 8) | static_cast<uint32_t>(std::lround(value * 255));
    }
    return result;
}

void expectNear(uint32_t actual, uint32_t expected)
{
    // Blending runs at 8 bits per channel in the target, so the rounding of
    // an intermediate may differ from the float expectation by one step.
    for (int shift = 0; shift < 32; shift += 8)
        EXPECT_NEAR(channel(actual, shift), channel(expected, shift), 1) << "channel at bit " << shift;
}

}  // namespace

TEST_F(DeviceTest, EveryBlendFactorAsSourceAndAsDestination)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    for (int factor = QXContext::BLEND_ZERO; factor <= QXContext::BLEND_INV_DEST_ALPHA; ++factor)
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE("factor " + std::to_string(factor) + (side == 0 ? " as source" : " as destination"));
            // Each round starts from the same destination; otherwise the result of the previous
            // factor would be blended again.
            ctx()->clear(kDest[0], kDest[1], kDest[2], kDest[3], 1, 0, 1);
            // The side not under test gets a fixed factor: as a source the factor is seen alone,
            // with the destination zeroed, and as a destination it is added to the full source.
            int sourceFactor = side == 0 ? factor : QXContext::BLEND_ONE;
            int destFactor = side == 0 ? QXContext::BLEND_ZERO : factor;
            ctx()->setBlendMode(sourceFactor, destFactor);
            drawQuad(white, 0, 0, 64, 64, 0, kSource);
            expectNear(readBack(target).getPixel(31, 17), blendResult(sourceFactor, destFactor));
        }
}

TEST_F(DeviceTest, ScissorTruncatesItsEdgesAndCanBeSwitchedOff)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    // The arguments are x, y, width and height. The right edge is summed before truncation: 10.7 +
    // 5.6 = 16.3 gives 16, whereas truncating first would give 10 + 5 = 15.
    QXRectangle rect(10.7f, 5.0f, 5.6f, 10.0f);
    ctx()->setScissor(&rect);
    drawQuad(white, 0, 0, 64, 64, 0, kRed);
    // left 10, right trunc(16.3) = 16, top 5, bottom 15
    EXPECT_EQ(mismatches(readBack(target), 10, 5, 16, 15, kOpaqueRed, kOpaqueBlack), 0);
    ctx()->setScissor(nullptr);
    drawQuad(white, 0, 0, 64, 64, 0, kGreen);
    EXPECT_EQ(mismatches(readBack(target), 0, 0, 0, 0, 0, kOpaqueGreen), 0);
}

TEST_F(DeviceTest, StencilMaskLimitsLaterDrawsToTheMarkedArea)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    ctx()->setStencilRef(1, 0xFF, 0xFF);
    ctx()->setStencilOps(0, QXContext::COMPARE_ALWAYS, QXContext::STENCIL_SET, QXContext::STENCIL_KEEP,
                         QXContext::STENCIL_KEEP);
    // Besides drawing red, this quad writes the reference value 1 into the stencil of the left
    // half, the mark that the later draws test.
    drawQuad(white, 0, 0, 32, 64, 0, kRed);
    // The face argument is ignored: any value gives the same test.
    ctx()->setStencilOps(2, QXContext::COMPARE_EQUAL, QXContext::STENCIL_KEEP, QXContext::STENCIL_KEEP,
                         QXContext::STENCIL_KEEP);
    drawQuad(white, 0, 0, 64, 64, 0, kGreen);
    EXPECT_EQ(mismatches(readBack(target), 0, 0, 32, 64, kOpaqueGreen, kOpaqueBlack), 0);
    // The complement of the test before. Green surviving on the left and blue filling the right
    // also shows that the green draw, with its KEEP operations, left the marks as they were.
    ctx()->setStencilOps(0, QXContext::COMPARE_NOT_EQUAL, QXContext::STENCIL_KEEP, QXContext::STENCIL_KEEP,
                         QXContext::STENCIL_KEEP);
    drawQuad(white, 0, 0, 64, 64, 0, kBlue);
    EXPECT_EQ(mismatches(readBack(target), 0, 0, 32, 64, kOpaqueGreen, kOpaqueBlue), 0);
}

TEST_F(DeviceTest, DepthTestKeepsTheNearerSurfaceAndHonoursTheWriteMask)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    // The first argument controls depth writing, not the test itself: with false, further down,
    // draws are still compared but leave the stored depth alone.
    ctx()->setDepthTest(true, QXContext::COMPARE_LESS);
    drawQuad(white, 0, 0, 64, 64, 0.5f, kRed);
    drawQuad(white, 0, 0, 64, 64, 0.7f, kGreen);  // behind: hidden
    drawQuad(white, 0, 0, 32, 64, 0.3f, kBlue);   // in front on the left
    EXPECT_EQ(mismatches(readBack(target), 0, 0, 32, 64, kOpaqueBlue, kOpaqueRed), 0);

    ctx()->setDepthTest(false, QXContext::COMPARE_LESS);
    drawQuad(white, 32, 0, 64, 64, 0.1f, kGreen);  // passes, writes no depth
    ctx()->setDepthTest(true, QXContext::COMPARE_LESS);
    // Had the green quad stored its 0.1, this one at 0.2 would fail LESS. The stored depth is
    // still 0.5, so it passes.
    drawQuad(white, 32, 0, 64, 64, 0.2f, kBlue);  // still nearer than 0.5
    // Inside and outside are both blue because the left half is already blue from the quad at 0.3.
    EXPECT_EQ(mismatches(readBack(target), 32, 0, 64, 64, kOpaqueBlue, kOpaqueBlue), 0);
}

TEST_F(DeviceTest, RenderTargetKeepsTopRowsAtVZero)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    drawQuad(white, 0, 0, 32, 16, 0, kRed);
    EXPECT_EQ(mismatches(readBack(target), 0, 0, 32, 16, kOpaqueRed, kOpaqueBlack), 0);

    // Sampled as a texture with v = 0 at the top, the picture keeps its
    // orientation in a second target.
    QXTexture* second = makeTarget();
    // No call selects the new target here: makeTarget has already made it current, so this clear
    // and the next quad land in it while the first target is free to be sampled.
    ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
    drawQuad(target, -0.5f, -0.5f, 63.5f, 63.5f, 0, kWhite, true);
    EXPECT_EQ(mismatches(readBack(second), 0, 0, 32, 16, kOpaqueRed, kOpaqueBlack), 0);
}

TEST_F(DeviceTest, Dxt1TextureFromDdsSamplesItsBlocks)
{
    std::vector<uint8_t> file = readFileBytes(fixturePath("quadrants.dds"));
    ASSERT_FALSE(file.empty());
    QXByteArray* bytes = byteArrayOf(file);
    QXTexture* texture = createTextureFromFileBytes(bytes);
    ASSERT_NE(texture, nullptr);
    textures.push_back(texture);
    drawQuad(texture, -0.5f, -0.5f, 63.5f, 63.5f, 0, kWhite, true);
    QXBitmapData bitmap = readBack(target);
    // The samples lie well inside the 32-pixel quadrants. Pure primaries and white survive the
    // 5:6:5 colours of DXT1 exactly, so no tolerance is needed.
    EXPECT_EQ(bitmap.getPixel(5, 5), kOpaqueRed);
    EXPECT_EQ(bitmap.getPixel(40, 5), kOpaqueGreen);
    EXPECT_EQ(bitmap.getPixel(5, 40), kOpaqueBlue);
    EXPECT_EQ(bitmap.getPixel(40, 40), 0xFFFFFFFFu);
    delete bytes;
}

TEST_F(DeviceTest, ReadBackOfATargetNeverUploadedLeavesTheBitmapAlone)
{
    QXTexture* described = ctx()->createTexture(8, 8, 0, true, false, nullptr);
    textures.push_back(described);
    // The size differs from the 8 by 8 texture and the last pixel carries a marker, so either a
    // resize or a copy would be noticed.
    QXBitmapData bitmap(2, 3);
    bitmap.setPixel(1, 2, 0x12345678u);
    ctx()->copyToBitmapData(described, &bitmap);
    EXPECT_EQ(bitmap.getWidth(), 2);
    EXPECT_EQ(bitmap.getPixel(1, 2), 0x12345678u);
}

TEST_F(DeviceTest, PixelTextureUploadsAgainFromItsBitmapAfterRelease)
{
    QXTexture* texture = makeSolidTexture(0xFFFF0000u);
    drawQuad(texture, 0, 0, 64, 64, 0, kWhite);
    EXPECT_EQ(readBack(target).getPixel(3, 3), kOpaqueRed);
    texture->releaseGPU();
    EXPECT_FALSE(texture->hasGPU());
    // The bitmap changes only after the release, so blue on the target proves that the second draw
    // read the bitmap again and did not reuse the old upload.
    bitmaps.back()->setPixel(0, 0, 0xFF0000FFu);
    drawQuad(texture, 0, 0, 64, 64, 0, kWhite);
    EXPECT_TRUE(texture->hasGPU());
    EXPECT_EQ(readBack(target).getPixel(3, 3), kOpaqueBlue);
}

TEST_F(DeviceTest, BufferUploadsOutsideTheirRangeCopyNothing)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    // This draw also sets up the state that drawIndexed uses below, which is why the second quad
    // comes out red as well.
    drawQuad(white, 0, 0, 32, 32, 0, kRed);
    // A range past the end is ignored whole: the quad's buffers keep their
    // vertices and the next quad still lands where it should.
    QXVertexBuffer* vertices = ctx()->createVertexBuffer(4, 5);
    const float garbage[10] = {1e6f, 1e6f, 1e6f, 1e6f, 1e6f, 1e6f, 1e6f, 1e6f, 1e6f, 1e6f};
    // Four vertices of five floats each: x, y, z, u, v. They cover the square from (32, 32) to
    // (64, 64).
    const float quad[20] = {32, 32, 0, 0, 0, 64, 32, 0, 1, 0, 64, 64, 0, 1, 1, 32, 64, 0, 0, 1};
    vertices->upload(quad, 0, 4);
    // Vertices 3 and 4 of a buffer that ends at 3. Vertex 3 alone would fit, so copying just the
    // valid part would spoil a corner of the quad.
    vertices->upload(garbage, 3, 2);
    QXIndexBuffer* indices = ctx()->createIndexBuffer(8);
    // Eight indices hold two whole triangles; the remaining two are not counted.
    EXPECT_EQ(static_cast<DirectX9IndexBuffer*>(indices)->numTriangles, 2);
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    const uint16_t bad[2] = {7, 7};
    indices->upload(order, 0, 6);
    // Index 7 is the last valid one, so a range of two starting there runs past the end.
    indices->upload(bad, 7, 2);
    ctx()->bindVertexBuffer(vertices, 0);
    ctx()->drawIndexed(indices, 0, 2);
    QXBitmapData bitmap = readBack(target);
    EXPECT_EQ(bitmap.getPixel(10, 10), kOpaqueRed);
    EXPECT_EQ(bitmap.getPixel(50, 50), kOpaqueRed);
    // This point lies to the right of the first quad and above the second, so it must stay as
    // cleared.
    EXPECT_EQ(bitmap.getPixel(50, 10), kOpaqueBlack);
    delete vertices;
    delete indices;
}
