// Pixel tests of the 2D draw path: what each image setting puts on screen.
#include "images/ImageTestSupport.h"

#include <cstdlib>
#include <functional>

#include "core/QXEvent.h"
#include "core/QXPointVector.h"
#include "display/QXGrabImage.h"
#include "display/QXImage.h"
#include "display/QXInsets.h"
#include "display/QXLayer.h"
#include "display/QXRenderStateStack.h"
#include "display/QXRenderTexture.h"
#include "render/QXRenderContext.h"
#include "render/d3d9/DirectX9Context.h"

namespace {

// Channels within tol of the expected colour.
testing::AssertionResult near(uint32_t actual, uint32_t expected, int tol = 0)
{
    if (std::abs(red(actual) - red(expected)) <= tol && std::abs(green(actual) - green(expected)) <= tol &&
        std::abs(blue(actual) - blue(expected)) <= tol)
        return testing::AssertionSuccess();
    char text[64];
    std::snprintf(text, sizeof text, "%08X, expected %08X", actual, expected);
    return testing::AssertionFailure() << text;
}

struct Probe {
    int x, y;
    uint32_t colour;
};

void expectProbes(const QXBitmapData& shot, const std::vector<Probe>& probes, const char* what)
{
    for (const Probe& p : probes)
        EXPECT_TRUE(near(shot.getPixel(p.x, p.y), p.colour)) << what << " at (" << p.x << ", " << p.y << ")";
}

TEST_F(ImagePixelTest, ImageCoversExactlyItsPixelsAtItsPosition)
{
    addImage(solid(16, 8, kRed), 10, 20);
    frame();
    expectProbes(shot,
                 {{10, 20, kRed},
                  {25, 20, kRed},
                  {10, 27, kRed},
                  {25, 27, kRed},
                  {9, 20, kBlack},
                  {26, 20, kBlack},
                  {10, 19, kBlack},
                  {10, 28, kBlack}},
                 "16 x 8 at (10, 20)");
    EXPECT_EQ(target->renderState.drawCalls, 1);
    EXPECT_EQ(target->renderState.triangles, 2);
    if (HasFailure())
        dump("image_position");
}

TEST_F(ImagePixelTest, PivotScaleAndRotationPlaceTheQuad)
{
    struct Case {
        const char* name;
        float scaleX, rotation;
        int left, top, right, bottom;  // covered pixels, inclusive
    } cases[] = {
        {"pivot centre", 1, 0, 28, 28, 35, 35},
        {"scale x 2", 2, 0, 24, 28, 39, 35},
        {"scale x 2, rotated 90", 2, 90, 28, 24, 35, 39},
    };
    for (const Case& c : cases) {
        QXImage* image = addImage(solid(8, 8, kGreen), 32, 32);
        image->setPivot(0.5f, 0.5f);
        image->setScaleX(c.scaleX);
        image->setRotationZ(c.rotation);
        frame();
        expectProbes(shot,
                     {{c.left, c.top, kGreen},
                      {c.right, c.bottom, kGreen},
                      {c.left - 1, c.top, kBlack},
                      {c.right + 1, c.bottom, kBlack},
                      {c.left, c.top - 1, kBlack},
                      {c.right, c.bottom + 1, kBlack}},
                     c.name);
        image->removeFromParent();
    }
}

TEST_F(ImagePixelTest, PivotMovesByWholePixelsTowardZero)
{
    // 11 x 5 with pivot 0.5: the quad moves by (-5, -2), not (-5.5, -2.5).
    QXImage* image = addImage(solid(11, 5, kWhite), 20, 20);
    image->setPivot(0.5f, 0.5f);
    frame();
    expectProbes(shot, {{15, 18, kWhite}, {25, 22, kWhite}, {14, 18, kBlack}, {26, 22, kBlack}, {15, 23, kBlack}},
                 "pivot truncation");
}

TEST_F(ImagePixelTest, TintAddColourAndAlpha)
{
    QXImage* tinted = addImage(solid(8, 8, kWhite), 0, 0);
    tinted->setColor(1.0f, 0.0f, 0.0f, 0.2f);  // the colour's own alpha is not used
    QXImage* added = addImage(solid(8, 8, kWhite), 8, 0);
    added->setColor(1.0f, 0.0f, 0.0f);
    added->setAddColor(0.0f, 0.0f, 1.0f);
    QXImage* faded = addImage(solid(8, 8, kWhite), 16, 0);
    faded->setAlpha(0.5f);
    QXImage* blackTinted = addImage(solid(8, 8, kGreen), 24, 0);
    blackTinted->setColor(0.0f, 0.0f, 0.0f);
    blackTinted->setAddColor(0.0f, 1.0f, 0.0f);
    frame();
    EXPECT_TRUE(near(pixel(4, 4), kRed));
    EXPECT_TRUE(near(pixel(12, 4), 0xFFFF00FFu));
    EXPECT_TRUE(near(pixel(20, 4), 0xFF808080u, 1));
    EXPECT_TRUE(near(pixel(28, 4), kGreen));
}

TEST_F(ImagePixelTest, NineGridKeepsTheBordersAndStretchesTheCentre)
{
    QXBitmapData* skin = solid(8, 8, kRed);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x)
            skin->setPixel(x, y, kGreen);
    QXImage* image = addImage(skin, 0, 0);
    QXInsets insets{2, 2, 2, 2};
    image->sizeGrid = &insets;
    image->setWidth(40);
    image->setHeight(24);
    frame();
    expectProbes(shot,
                 {{0, 0, kRed},
                  {1, 12, kRed},
                  {20, 1, kRed},
                  {38, 12, kRed},
                  {39, 23, kRed},
                  {20, 22, kRed},
                  {20, 12, kGreen},
                  {10, 12, kGreen},
                  {30, 12, kGreen},
                  {40, 12, kBlack},
                  {20, 24, kBlack}},
                 "nine-grid 40 x 24");
    EXPECT_EQ(target->renderState.triangles, 18);
    image->sizeGrid = nullptr;
}

TEST_F(ImagePixelTest, BatchClipsDrawTheSelectedCellsOfAStrip)
{
    // Four 4 x 4 cells: red, green, blue, white.
    const uint32_t cells[4] = {kRed, kGreen, kBlue, kWhite};
    QXBitmapData* strip = bitmap(16, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            strip->setPixel(x, y, cells[x / 4]);
    QXImage* image = addImage(strip, 0, 0);
    image->setWidth(4);
    image->setHeight(4);
    QXPointVector points;
    points.push(2, 0);   // blue at the image's place
    points.push(0, 8);   // red 8 pixels right
    points.push(3, 16);  // white 16 pixels right
    image->setBatchClips(4, &points);
    frame();
    expectProbes(shot, {{1, 1, kBlue}, {9, 1, kRed}, {17, 1, kWhite}, {5, 1, kBlack}, {13, 1, kBlack}},
                 "cells 2, 0, 3");
    EXPECT_EQ(target->renderState.drawCalls, 1);
    EXPECT_EQ(target->renderState.triangles, 6);

    // Count 0 frees the grid: the whole strip at the image's size.
    image->setBatchClips(0, nullptr);
    image->setWidth(16);
    frame();
    expectProbes(shot, {{1, 1, kRed}, {5, 1, kGreen}, {9, 1, kBlue}, {13, 1, kWhite}}, "whole strip");
}

TEST_F(ImagePixelTest, BatchClipsWithoutPointsShowTheFirstCell)
{
    QXBitmapData* strip = solid(8, 4, kRed);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            strip->setPixel(x, y, kBlue);
    QXImage* image = addImage(strip, 0, 0);
    image->setWidth(4);
    QXPointVector empty;
    image->setBatchClips(2, &empty);
    frame();
    EXPECT_TRUE(near(pixel(1, 1), kRed));
    EXPECT_TRUE(near(pixel(5, 1), kBlack));
}

TEST_F(ImagePixelTest, ProgressRevealsTheLeftPartAndGraysTheRest)
{
    QXImage* image = addImage(solid(16, 16, kRed), 0, 0);
    image->setProgress(0.5f, 1.0f);
    QXImage* gray = addImage(solid(16, 16, kRed), 32, 0);
    gray->setShaderType(QXImage::SHADER_GRAY);
    QXImage* blurred = addImage(solid(16, 16, kRed), 0, 32);
    blurred->setShaderType(QXImage::SHADER_BLUR);  // plain images draw it as no effect
    frame();
    EXPECT_TRUE(near(pixel(3, 8), kRed));
    uint32_t right = pixel(12, 8);
    EXPECT_EQ(red(right), green(right));
    EXPECT_EQ(green(right), blue(right));
    EXPECT_GT(red(right), 0);
    EXPECT_LT(red(right), 255);
    uint32_t grayed = pixel(40, 8);
    EXPECT_EQ(red(grayed), blue(grayed));
    EXPECT_TRUE(near(grayed, right, 1));
    EXPECT_TRUE(near(pixel(8, 40), kRed));
}

TEST_F(ImagePixelTest, FlipsMirrorTheTexture)
{
    QXBitmapData* halves = solid(8, 8, kRed);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (x >= 4 && y >= 4)
                halves->setPixel(x, y, kBlue);
    QXImage* plain = addImage(halves, 0, 0);
    QXImage* flippedX = addImage(halves, 16, 0);
    flippedX->setFlipX(true);
    QXImage* flippedY = addImage(halves, 32, 0);
    flippedY->setFlipY(true);
    (void)plain;
    frame();
    expectProbes(shot, {{6, 6, kBlue}, {1, 6, kRed}, {17, 6, kBlue}, {22, 6, kRed}, {38, 1, kBlue}, {38, 6, kRed}},
                 "flips");
}

TEST_F(ImagePixelTest, ClippedContainerCutsItsChildren)
{
    QXSprite* clip = new QXSprite();
    objects.push_back(clip);
    root->addChild(clip);
    clip->setPositionX(8);
    clip->setPositionY(8);
    clip->setClipRect(0, 0, 10, 6);
    addImage(solid(32, 32, kWhite), 0, 0, clip);
    frame();
    expectProbes(shot, {{8, 8, kWhite}, {17, 13, kWhite}, {18, 10, kBlack}, {10, 14, kBlack}, {7, 8, kBlack}},
                 "clip 10 x 6 at (8, 8)");
}

TEST_F(ImagePixelTest, RenderTextureDrawsBackWhatWasDrawnIntoIt)
{
    QXSprite* inner = new QXSprite();
    objects.push_back(inner);
    QXBitmapData* topBottom = solid(16, 16, kRed);
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            topBottom->setPixel(x, y, kBlue);
    addImage(topBottom, 0, 0, inner);

    // Drawing uses the stage's view, so a stage-sized texture holds the
    // image at its own place.
    QXRenderTexture texture;
    texture.create(kTargetSize, kTargetSize);
    ImageEnvironment::context->beginFrame();
    texture.draw(inner);
    ImageEnvironment::context->endFrame();

    QXImage* shown = addImage(nullptr, 20, 20);
    shown->setTexture(&texture);
    EXPECT_EQ(shown->getWidth(), 64.0f);
    frame();
    expectProbes(
        shot, {{22, 22, kRed}, {22, 33, kBlue}, {33, 33, kBlue}, {19, 22, kBlack}, {37, 22, kBlack}, {22, 37, kBlack}},
        "drawn back");
    if (HasFailure())
        dump("render_texture");
    shown->setTexture(nullptr);
    texture.dispose();
}

// What was drawn into a render texture once stays through whatever lets its
// render target go: a device reset (every stage resize, a minimise, a
// restore, full screen), the idle release, a new size; only its own dispose
// lets the picture go. A picture red on top and blue below, on the texture's
// green clear colour, is shown at (20, 20).
TEST_F(ImagePixelTest, RenderTexturePicturesOutliveTheirRenderTargets)
{
    const std::vector<Probe> whole = {{22, 22, kRed},   {22, 33, kBlue},  {33, 33, kBlue},
                                      {37, 22, kGreen}, {22, 37, kGreen}, {19, 22, kBlack}};
    auto resetDevice = [] {
        QXEvent resize(ImageEnvironment::stage, QXEvent::RESIZE);
        ImageEnvironment::stage->dispatch(&resize);
    };
    // A texture made larger is shown at 64 x 64: (u, v) of it at
    // (20 + u / 2, 20 + v / 2). What it gains takes the clear colour of the
    // time (white), what it kept keeps the green it was drawn with.
    const std::vector<Probe> larger = {
        {22, 22, kRed}, {22, 26, kBlue}, {40, 22, kGreen}, {60, 22, kWhite}, {22, 60, kWhite}};
    auto grow = [](QXRenderTexture& texture) {
        texture.setColor(1.0f, 1.0f, 1.0f, 1.0f);
        texture.create(128, 128);
    };
    struct Case {
        const char* name;
        std::function<void(QXRenderTexture&)> change;
        float shownSize;  // 0: the texture's own
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"a device reset", [&](QXRenderTexture&) { resetDevice(); }, 0, whole},
        {"two resets with no frame between", [&](QXRenderTexture&) { resetDevice(), resetDevice(); }, 0, whole},
        {"a minute idle",
         [](QXRenderTexture& texture) {
             for (int i = 0; i < 71; ++i)
                 advance(1000);
             EXPECT_FALSE(texture.hasGPU());
         },
         0, whole},
        {"made again at its size", [](QXRenderTexture& texture) { texture.create(64, 64); }, 0, whole},
        {"made larger", grow, 64, larger},
        {"made larger after a reset", [&](QXRenderTexture& texture) { resetDevice(), grow(texture); }, 64, larger},
        {"made smaller: the top left is kept",
         [](QXRenderTexture& texture) { texture.create(8, 12); },
         0,
         {{22, 22, kRed}, {27, 30, kBlue}, {29, 22, kBlack}, {22, 33, kBlack}}},
    };
    for (const Case& c : cases) {
        QXSprite* inner = new QXSprite();
        objects.push_back(inner);
        QXBitmapData* topBottom = solid(16, 16, kRed);
        for (int y = 8; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                topBottom->setPixel(x, y, kBlue);
        addImage(topBottom, 0, 0, inner);
        QXRenderTexture texture;
        texture.create(kTargetSize, kTargetSize);
        texture.setColor(0.0f, 1.0f, 0.0f, 1.0f);
        ImageEnvironment::context->beginFrame();
        texture.draw(inner);
        ImageEnvironment::context->endFrame();
        QXImage* shown = addImage(nullptr, 20, 20);
        shown->setTexture(&texture);
        frame();

        c.change(texture);
        shown->setTexture(&texture);
        if (c.shownSize > 0) {
            shown->setWidth(c.shownSize);
            shown->setHeight(c.shownSize);
        }
        frame();
        expectProbes(shot, c.probes, c.name);
        // Drawn again, it shows what was drawn last, not the kept picture.
        texture.setColor(1.0f, 1.0f, 1.0f, 1.0f);
        ImageEnvironment::context->beginFrame();
        texture.draw(nullptr);
        ImageEnvironment::context->endFrame();
        frame();
        EXPECT_TRUE(near(pixel(22, 22), kWhite)) << c.name << ": drawn again";
        if (HasFailure())
            dump("render_texture_kept");
        shown->setTexture(nullptr);
        shown->removeFromParent(false);
        inner->removeChildren();
        texture.dispose();
    }

    // Its own dispose lets the picture go with the render target.
    QXRenderTexture texture;
    texture.create(kTargetSize, kTargetSize);
    texture.setColor(1.0f, 0.0f, 0.0f, 1.0f);
    ImageEnvironment::context->beginFrame();
    texture.draw(nullptr);
    ImageEnvironment::context->endFrame();
    texture.dispose();
    QXImage* shown = addImage(nullptr, 20, 20);
    shown->setTexture(&texture);
    frame();
    EXPECT_FALSE(near(pixel(22, 22), kRed, 40)) << "after its dispose";
    shown->setTexture(nullptr);
    texture.dispose();
}

TEST_F(ImagePixelTest, HiddenImageAndImageWithoutTextureDrawNothing)
{
    QXImage* hidden = addImage(solid(8, 8, kWhite), 0, 0);
    hidden->setVisible(false);
    QXImage* empty = addImage(nullptr, 10, 0);
    addImage(solid(4, 4, kGreen), 2, 2, empty);  // children of an empty image still draw
    frame();
    EXPECT_TRUE(near(pixel(1, 1), kBlack));
    EXPECT_TRUE(near(pixel(13, 3), kGreen));
    EXPECT_EQ(target->renderState.drawCalls, 1);
}

// The grab image captures into its own texture and then draws to the back
// buffer, as on the stage: its tests draw the tree there and read it back.
QXBitmapData drawToBackBuffer(QXDisplayObject* root)
{
    DirectX9Context* context = ImageEnvironment::context;
    QXBitmapData shot(kTargetSize, kTargetSize);
    context->beginFrame();
    context->targetBackBuffer();
    context->setScissor(nullptr);
    context->clear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0xFFFF);
    QXRenderStateStack stack;
    root->render(&stack);
    context->endFrame();
    IDirect3DTexture9* copy = nullptr;
    IDirect3DSurface9* surface = nullptr;
    D3DLOCKED_RECT locked{};
    if (FAILED(context->device->CreateTexture(kTargetSize, kTargetSize, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                              D3DPOOL_SYSTEMMEM, &copy, nullptr)) ||
        !copy)
        return shot;
    copy->GetSurfaceLevel(0, &surface);
    if (surface && SUCCEEDED(context->device->GetRenderTargetData(context->backBuffer, surface)) &&
        SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
        for (int y = 0; y < kTargetSize; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(locked.pBits) +
                                                                static_cast<size_t>(y) * locked.Pitch);
            for (int x = 0; x < kTargetSize; ++x)
                shot.setPixel(x, y, row[x]);
        }
        surface->UnlockRect();
    }
    if (surface)
        surface->Release();
    copy->Release();
    return shot;
}

}  // namespace

// Each blend kind over a known backdrop, against its arithmetic per channel:
// source S with alpha a over destination D.
TEST_F(ImagePixelTest, BlendKindsFollowTheirArithmetic)
{
    const uint32_t backdrop = 0xFF4080A0u;  // D = (64, 128, 160)
    const uint32_t source = 0xFFC06020u;    // S = (192, 96, 32), drawn at alpha 0.5
    struct Case {
        const char* name;
        int kind;
        uint32_t expected;
    } cases[] = {
        // S * a + D * (1 - a)
        {"normal", QXRenderContext::BLEND_NORMAL, 0xFF807060u},
        // S * a + D
        {"add", QXRenderContext::BLEND_ADD, 0xFFA0B0B0u},
        // S * D: the source's alpha plays no part
        {"multiply", QXRenderContext::BLEND_MUL, 0xFF303014u},
        // S
        {"replace", QXRenderContext::BLEND_REPLACE, source},
    };
    int x = 0;
    for (const Case& c : cases) {
        addImage(solid(8, 8, backdrop), static_cast<float>(x), 0);
        QXImage* over = addImage(solid(8, 8, source), static_cast<float>(x), 0);
        over->setBlendType(c.kind);
        over->setAlpha(0.5f);
        x += 8;
    }
    frame();
    x = 0;
    for (const Case& c : cases) {
        EXPECT_TRUE(near(pixel(x + 4, 4), c.expected, 2)) << c.name;
        x += 8;
    }
}

// The grab image's filters on a capture whose arithmetic is known: a gray
// from the luminance weights, and a blur that mixes 3 of its 8 taps across a
// colour edge.
TEST_F(ImagePixelTest, GrabImageFiltersFollowTheirArithmetic)
{
    QXLayer* layer = QXLayer::createObj();
    objects.push_back(layer);
    root->addChild(layer);
    QXBitmapData* halves = solid(kTargetSize, kTargetSize, 0xFFFF0000u);
    for (int y = kTargetSize / 2; y < kTargetSize; ++y)
        for (int x = 0; x < kTargetSize; ++x)
            halves->setPixel(x, y, 0xFF0000FFu);
    addImage(halves, 0, 0, layer);
    QXGrabImage* grab = QXGrabImage::createObj();
    objects.push_back(grab);
    root->addChild(grab);
    grab->createTexture(kTargetSize, kTargetSize);
    grab->setTargetLayer(layer);

    grab->setShaderType(QXImage::SHADER_GRAY);
    QXBitmapData shot = drawToBackBuffer(root);
    auto pixel = [&shot](int x, int y) { return shot.getPixel(x, y); };
    const int redGray = static_cast<int>(0.299f * 255.0f + 0.5f);
    const int blueGray = static_cast<int>(0.114f * 255.0f + 0.5f);
    auto grayOf = [](int v) { return 0xFF000000u | (uint32_t(v) << 16) | (uint32_t(v) << 8) | uint32_t(v); };
    EXPECT_TRUE(near(pixel(10, 10), grayOf(redGray), 2)) << "gray of red";
    EXPECT_TRUE(near(pixel(10, 50), grayOf(blueGray), 2)) << "gray of blue";

    grab->setShaderType(QXImage::SHADER_BLUR);
    layer->grabbed = false;
    shot = drawToBackBuffer(root);
    // Far from the edge every tap sees the same colour.
    EXPECT_TRUE(near(pixel(10, 10), 0xFFFF0000u, 2)) << "inside the red half";
    EXPECT_TRUE(near(pixel(10, 50), 0xFF0000FFu, 2)) << "inside the blue half";
    // On the rows next to the edge, 0.2 of the centre and 0.1 of each tap:
    // five taps keep the row's colour, three reach 1.5 texels across.
    const int row = kTargetSize / 2;
    EXPECT_TRUE(near(pixel(10, row - 1), 0xFFB3004Du, 2)) << "last red row";
    EXPECT_TRUE(near(pixel(10, row), 0xFF4D00B3u, 2)) << "first blue row";

    // Motion blur on a ramp of 4 levels of red a pixel: 0.2 of the centre
    // and 0.1 of eight taps k * s away from it, s pointing away from the
    // centre of the picture (10/64 of the distance), which on a ramp adds
    // 3.6 * 4 * s levels.
    QXBitmapData* ramp = solid(kTargetSize, kTargetSize, 0xFF000000u);
    for (int y = 0; y < kTargetSize; ++y)
        for (int x = 0; x < kTargetSize; ++x)
            ramp->setPixel(x, y, 0xFF000000u | (uint32_t(4 * x) << 16));
    addImage(ramp, 0, 0, layer);
    grab->setShaderType(QXImage::SHADER_MOTIONBLUR);
    layer->grabbed = false;
    shot = drawToBackBuffer(root);
    for (int x : {20, 40}) {
        const float s = (x + 0.5f - kTargetSize / 2.0f) * 10.0f / kTargetSize;
        const int expected = static_cast<int>(4.0f * x + 3.6f * 4.0f * s + 0.5f);
        EXPECT_NEAR(red(pixel(x, 32)), expected, 2) << "motion blur at x " << x;
    }
    grab->setTargetLayer(nullptr);
}

// Bloom and depth blur run three post passes through the work textures: the
// capture copied, blurred across, blurred down, then mixed over the capture.
// A mid-gray square shows the arithmetic: bloom adds half of the blurred
// copy over the rest (0.5 (1 - 0.25) + 0.25 = 0.625 inside); a depth blur of
// a layer without depth (alpha 1 everywhere in the depth pass) shows the
// blurred copy alone. Both spill past the square's edge: each pass draws a
// stage-sized quad into a 512 target, so the stage's half-pixel offset moves
// it 3.5 texels up and left, and the spill shows on those sides. The grab
// also sits inside its own target, where only its walk of the layer is kept
// out and its post passes still draw, frame after frame.
TEST_F(ImagePixelTest, GrabImagePostPassesBloomAndBlurTheCapture)
{
    struct Case {
        const char* name;
        bool bloom, depthBlur, insideTarget;
        int inside;  // at the centre of the square
    } cases[] = {
        {"bloom", true, false, false, 159},
        {"bloom, grab inside its target", true, false, true, 159},
        {"depth blur", false, true, false, 128},
        {"depth blur, grab inside its target", false, true, true, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXSprite* scene = QXSprite::createObj();
        objects.push_back(scene);
        QXLayer* layer = QXLayer::createObj();
        objects.push_back(layer);
        scene->addChild(layer);
        addImage(solid(32, 32, 0xFF808080u), 16, 16, layer);
        QXGrabImage* grab = QXGrabImage::createObj();
        objects.push_back(grab);
        (c.insideTarget ? static_cast<QXDisplayContainer*>(layer) : scene)->addChild(grab);
        grab->createTexture(kTargetSize, kTargetSize);
        grab->setTargetLayer(layer);
        grab->setPostBloom(c.bloom);
        grab->setPostDepthBlur(c.depthBlur);

        // Every frame shows the same picture: the grab captures afresh each
        // time, and a grab inside its target keeps the layer drawing.
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            QXBitmapData shot = drawToBackBuffer(scene);
            EXPECT_NEAR(red(shot.getPixel(32, 32)), c.inside, 3) << "inside the square";
            EXPECT_NEAR(green(shot.getPixel(32, 32)), c.inside, 3) << "inside the square";
            for (const Probe& halo : {Probe{14, 32, 0}, Probe{32, 14, 0}}) {
                EXPECT_GT(red(shot.getPixel(halo.x, halo.y)), 8) << "spill at (" << halo.x << ", " << halo.y << ")";
                EXPECT_LT(red(shot.getPixel(halo.x, halo.y)), c.inside / 2)
                    << "spill at (" << halo.x << ", " << halo.y << ")";
            }
            EXPECT_LE(red(shot.getPixel(8, 32)), 1) << "well left of the square";
            EXPECT_LE(red(shot.getPixel(56, 32)), 1) << "well right of the square";
            EXPECT_EQ(grab->postPass, 0);
            EXPECT_TRUE(grab->texture == grab->grabTexture) << "the capture is the image's texture again";
        }
        // Given back without a target, the grab holds no render target; the
        // next capture makes them again and shows the same picture.
        grab->setTargetLayer(nullptr);
        for (QXRenderTexture* held : {grab->grabTexture, grab->pingTexture, grab->pongTexture}) {
            ASSERT_NE(held, nullptr);
            EXPECT_FALSE(held->hasGPU());
        }
        grab->setTargetLayer(layer);
        QXBitmapData again = drawToBackBuffer(scene);
        EXPECT_NEAR(red(again.getPixel(32, 32)), c.inside, 3) << "inside the square, the targets made again";
        EXPECT_GT(red(again.getPixel(14, 32)), 8) << "spill, the targets made again";
        EXPECT_TRUE(grab->grabTexture->hasGPU());
        grab->setTargetLayer(nullptr);
        scene->removeChildren(false);
        layer->removeChildren(false);
    }
}
