// Image kinds, layers, masks, render textures and textures over the asset
// queue and the GPU manager, drawn through the device.
#include "images/ImageTestSupport.h"

#include <cmath>
#include "tests/support/TestModules.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "assets/QXAssets.h"
#include "core/QXByteArray.h"
#include "core/QXFunctionCall.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXObjectVector.h"
#include "core/QXScheduler.h"
#include "core/QXTween.h"
#include "display/QXGlowRecord.h"
#include "display/QXGrabImage.h"
#include "display/QXImage.h"
#include "display/QXImage3D.h"
#include "display/QXImageAnim.h"
#include "display/QXLayer.h"
#include "display/QXRenderTexture.h"
#include "display/QXResourceManager.h"
#include "display/QXShapeDrawInfo.h"
#include "display/QXStage.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXIndexBuffer.h"
#include "render/QXRenderer.h"
#include "render/QXTexture.h"
#include "render/QXTextureBudget.h"
#include "render/QXTextureSources.h"
#include "render/QXVertexBuffer.h"
#include "render/d3d9/DirectX9Context.h"

namespace {

testing::AssertionResult isColour(uint32_t actual, uint32_t expected)
{
    if ((actual & 0xFFFFFF) == (expected & 0xFFFFFF))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hex << actual << " instead of " << expected;
}

// --- Stencil masks: a shape the test describes in clip space. -------------

class MaskShape : public QXDisplayObject {
public:
    // Covers clip x from -1 to x1 over the whole height.
    explicit MaskShape(float x1)
    {
        QXContext* context = QXContext::instance;
        vertices = context->createVertexBuffer(4, 9);
        const float data[36] = {-1, 1,  0, 1, 1, 1, 1, 0, 0, x1, 1,  0, 1, 1, 1, 1, 1, 0,
                                -1, -1, 0, 1, 1, 1, 1, 0, 1, x1, -1, 0, 1, 1, 1, 1, 1, 1};
        vertices->upload(data, 0, 4);
        indices = context->createIndexBuffer(6);
        const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
        indices->upload(order, 0, 6);
    }
    ~MaskShape() override
    {
        vertices->dispose();
        indices->dispose();
        delete vertices;
        delete indices;
    }

    QXVertexBuffer* vertices;
    QXIndexBuffer* indices;
    int kind = QXShapeDrawInfo::SHAPE_IMAGE;
};

bool describeMask(QXDisplayObject* object, QXShapeDrawInfo& out)
{
    auto* shape = dynamic_cast<MaskShape*>(object);
    if (!shape)
        return false;
    out.kind = shape->kind;
    out.vertices = shape->vertices;
    out.indices = shape->indices;
    out.vertexCount = 4;
    out.indexCount = 6;
    out.color = QXColor(1, 1, 1, 1);
    return true;
}

class MaskTest : public ImagePixelTest {
protected:
    void SetUp() override
    {
        ImagePixelTest::SetUp();
        QXShapeDrawInfo::describer = &describeMask;
        // The shape image draws through the scene camera: make it the identity.
        QXCamera& camera = QXCamera::sceneCamera();
        savedView = camera.viewMat;
        savedProjection = camera.projMat;
        camera.viewMat.identity();
        camera.projMat.identity();
        camera.viewDirty = false;
        camera.projDirty = false;
    }
    void TearDown() override
    {
        QXShapeDrawInfo::describer = nullptr;
        QXCamera& camera = QXCamera::sceneCamera();
        camera.viewMat = savedView;
        camera.projMat = savedProjection;
        ImagePixelTest::TearDown();
    }
    QXMatrix3D savedView, savedProjection;
};

TEST_F(MaskTest, ImageDrawsOnlyWhereTheMaskCoveredAndTheMaskIsInvisible)
{
    MaskShape mask(0.0f);  // the left half of the target
    QXImage* image = addImage(solid(64, 16, kWhite), 0, 0);
    image->setMask(&mask);
    frame();
    EXPECT_TRUE(isColour(pixel(10, 8), kWhite));
    EXPECT_TRUE(isColour(pixel(40, 8), kBlack));
    EXPECT_TRUE(isColour(pixel(10, 30), kBlack)) << "the mask itself must not show";
    image->setMask(nullptr);
}

TEST_F(MaskTest, DeletedMaskReadsNullAndTheImageDrawsUncut)
{
    auto* mask = new MaskShape(0.0f);
    QXImage* image = addImage(solid(64, 16, kWhite), 0, 0);
    image->setMask(mask);
    frame();
    ASSERT_TRUE(isColour(pixel(40, 8), kBlack));
    // The describer looks at the shape: AddressSanitizer reports a draw
    // that still reaches the freed mask.
    delete mask;
    EXPECT_EQ(image->getMask(), nullptr);
    frame();
    EXPECT_TRUE(isColour(pixel(10, 8), kWhite));
    EXPECT_TRUE(isColour(pixel(40, 8), kWhite));
}

TEST_F(MaskTest, ShapeOfAnUnknownKindIsSkipped)
{
    MaskShape mask(0.0f);
    mask.kind = QXShapeDrawInfo::UNKNOWN;
    QXImage* image = addImage(solid(8, 8, kWhite), 0, 0);
    image->setMask(&mask);
    frame();
    // Nothing raised the stencil, so the masked image shows nowhere.
    EXPECT_TRUE(isColour(pixel(2, 2), kBlack));
    EXPECT_EQ(target->renderState.drawCalls, 1);
    image->setMask(nullptr);
}

TEST_F(MaskTest, Image3DDrawsAtItsProjectedPointAndNothingOutsideTheDepthRange)
{
    // The scene camera is the identity here: clip space is the world.
    QXImage3D* pinned = new QXImage3D();
    objects.push_back(pinned);
    root->addChild(pinned);
    pinned->setBitmapData(solid(4, 4, kGreen));
    addImage(solid(2, 2, kRed), 10, 0, pinned);
    pinned->setPosition(0.0f, 0.0f, 0.5f);
    frame();
    EXPECT_EQ(pinned->getPositionX(), 32.0f);
    EXPECT_EQ(pinned->getPositionY(), 32.0f);
    EXPECT_TRUE(isColour(pixel(33, 33), kGreen));
    EXPECT_TRUE(isColour(pixel(42, 32), kRed)) << "a child image rides at its offset";
    const float outside[] = {2.0f, 1.0f, 0.0f, -0.5f};
    for (float z : outside) {
        pinned->setPosition(0.0f, 0.0f, z);
        frame();
        EXPECT_TRUE(isColour(pixel(33, 33), kBlack)) << "depth " << z;
        EXPECT_TRUE(isColour(pixel(42, 32), kBlack)) << "children stay hidden at depth " << z;
    }
    // A point projected far past the stage's side lands on a pixel no int
    // holds: it is placed at the farthest one and shows nowhere.
    for (float x : {1e12f, -1e12f}) {
        pinned->setPosition(x, 0.0f, 0.5f);
        frame();
        EXPECT_EQ(std::abs(pinned->getPositionX()), 2147483648.0f) << x;
        EXPECT_TRUE(isColour(pixel(33, 33), kBlack)) << x;
    }
}

TEST_F(MaskTest, Image3DWhoseProjectionIsNotANumberDrawsNothingAndKeepsItsPlace)
{
    QXImage3D* pinned = new QXImage3D();
    objects.push_back(pinned);
    root->addChild(pinned);
    pinned->setBitmapData(solid(4, 4, kGreen));
    pinned->setPosition(0.0f, 0.0f, 0.5f);
    frame();
    ASSERT_TRUE(isColour(pixel(33, 33), kGreen));
    // A camera whose matrix holds a NaN or an infinity projects the point to
    // NaN: the depth or the place (or both).
    struct Case {
        const char* what;
        int element;
        float value;
    } cases[] = {
        {"w", 15, std::nanf("")}, {"depth", 10, std::numeric_limits<float>::infinity()}, {"x", 0, std::nanf("")}};
    QXCamera& camera = QXCamera::sceneCamera();
    for (const Case& c : cases) {
        const float saved = camera.projMat.m[c.element];
        camera.projMat.m[c.element] = c.value;
        camera.projDirty = false;
        pinned->setPosition(0.0f, 0.0f, c.element == 10 ? 0.0f : 0.5f);
        frame();
        EXPECT_TRUE(isColour(pixel(33, 33), kBlack)) << c.what;
        EXPECT_EQ(pinned->getPositionX(), 32.0f) << c.what;
        EXPECT_EQ(pinned->getPositionY(), 32.0f) << c.what;
        camera.projMat.m[c.element] = saved;
    }
}

// --- Render textures. -------------------------------------------------------

TEST_F(ImagePixelTest, RenderTextureDrawSkipsFilterEntriesThatAreNoDisplayObjects)
{
    QXSprite* extra = new QXSprite();
    objects.push_back(extra);
    addImage(solid(8, 8, kGreen), 20, 0, extra);
    QXObjectVector filters;
    QXObject plain;
    filters.push(&plain);
    filters.push(nullptr);
    filters.push(extra);
    addImage(solid(8, 8, kRed), 0, 0);
    ImageEnvironment::context->beginFrame();
    target->draw(root, &filters);
    ImageEnvironment::context->endFrame();
    ImageEnvironment::context->copyToBitmapData(target->getBaseTexture(), &shot);
    EXPECT_TRUE(isColour(pixel(2, 2), kRed));
    EXPECT_TRUE(isColour(pixel(22, 2), kGreen));
}

// --- Textures through the asset queue and the GPU manager. -----------------

std::string fixture(const std::string& name)
{
    return std::string(QX_BINARY_DIR) + "/fixtures/" + name;
}

}  // namespace

namespace {

TEST_F(AssetImageTest, PngFromALocalUrlDrawsAtItsExactPositionAndRaisesObjLoaded)
{
    QXImage* image = addImage(nullptr, 5, 7);
    static int loaded = 0;
    loaded = 0;
    image->addEventListener(QXObjEvent::OBJ_LOADED, QXFunction::fromFunction([](void*) { ++loaded; }));
    image->setTextureFile(fixture("green16x8.png"));
    ASSERT_TRUE(pumpUntil([&] { return image->getTexture() != nullptr; })) << "the PNG never arrived";
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(image->getWidth(), 16.0f);
    EXPECT_EQ(image->getTexture()->refCount, 2);
    frame();
    EXPECT_TRUE(isColour(pixel(5, 7), kGreen));
    EXPECT_TRUE(isColour(pixel(20, 14), kGreen));
    EXPECT_TRUE(isColour(pixel(4, 7), kBlack));
    EXPECT_TRUE(isColour(pixel(21, 14), kBlack));
    EXPECT_TRUE(isColour(pixel(5, 15), kBlack));

    // A second image of a known URL gets the texture before the call returns.
    QXImage* again = addImage(nullptr, 30, 30);
    again->addEventListener(QXObjEvent::OBJ_LOADED, QXFunction::fromFunction([](void*) { ++loaded; }));
    again->setTextureFile(fixture("green16x8.png"));
    EXPECT_EQ(again->getTexture(), image->getTexture());
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(image->getTexture()->refCount, 3);
    // The same URL again does nothing.
    again->setTextureFile(fixture("green16x8.png"));
    EXPECT_EQ(loaded, 2);
    again->dispose();
    EXPECT_EQ(image->getTexture()->refCount, 2);
}

TEST_F(AssetImageTest, UncountedHolderRedrawsAfterIdleReleaseAndDeviceLossOnceTheQueueForgotTheBytes)
{
    QXImage* loader = addImage(nullptr, 0, 0);
    loader->setTextureFile(fixture("green16x8.png"));
    ASSERT_TRUE(pumpUntil([&] { return loader->getTexture() != nullptr; }));
    QXTexture* texture = loader->getTexture();

    // A holder that never counts the texture, as the blob shadow does.
    QXImage* holder = addImage(nullptr, 0, 20);
    holder->texture = texture;
    loader->setTextureFile("");
    // The queue forgets the URL and its bytes and the texture is released
    // while a holder still draws it: the texture keeps its own source.
    assets->forgetUrl(fixture("green16x8.png"));
    assets->ByteArrays.clear();
    assets->Textures.clear();
    texture->dispose();
    EXPECT_FALSE(texture->hasGPU());
    frame();
    EXPECT_TRUE(isColour(pixel(3, 23), kGreen)) << "re-upload after the idle release";

    // The window's device keeps its objects through a reset; one that does
    // not has the manager release everything it tracks, as here.
    QXFreeGPUManager::instance()->dispose();
    EXPECT_FALSE(texture->hasGPU());
    frame();
    EXPECT_TRUE(isColour(pixel(3, 23), kGreen)) << "re-upload after a device loss";
    holder->texture = nullptr;
    texture->dispose();
    QXTextureSources::forget(texture);
    delete texture;
}

TEST_F(AssetImageTest, DrawnTextureIsTrackedAndReleasedAfterAMinuteIdle)
{
    QXImage* image = addImage(solid(4, 4, kWhite), 0, 0);
    QXTexture* texture = image->getTexture();
    frame();
    QXFreeGPUManager* manager = QXFreeGPUManager::instance();
    EXPECT_TRUE(manager->isTracked(texture));
    EXPECT_TRUE(texture->hasGPU());
    for (int i = 0; i < 71; ++i)
        advance(1000);
    EXPECT_FALSE(texture->hasGPU());
    frame();
    EXPECT_TRUE(texture->hasGPU());
    EXPECT_TRUE(isColour(pixel(1, 1), kWhite));
}

// Textures from files share one total, charged from each file's header
// before anything decodes it (a 282 KB PNG may describe 256 MB of pixels):
// past it a file fails to load, with one line naming the total and its
// failure listeners, and a texture that goes gives its share back. A total
// of two small pictures stands in for the gigabyte.
TEST_F(AssetImageTest, TexturesFromFilesShareOneTotalChargedBeforeTheyDecode)
{
    QXContext* context = QXContext::instance;
    const uint64_t savedLimit = context->limits.textureBytes;
    const uint64_t before = context->textureBudget()->held();
    const uint64_t wide = QXTextureBudget::bytesFor(16, 8), square = QXTextureBudget::bytesFor(8, 8);
    EXPECT_EQ(square, 8u * 8u * 4u * 2u);
    context->limits.textureBytes = before + wide + square;

    QXImage* green = addImage(nullptr, 0, 0);
    green->setTextureFile(fixture("green16x8.png"));
    QXImage* red = addImage(nullptr, 0, 10);
    red->setTextureFile(fixture("f1.png"));
    ASSERT_TRUE(pumpUntil([&] { return green->getTexture() && red->getTexture(); }));
    EXPECT_EQ(context->textureBudget()->held(), before + wide + square);

    static int failures = 0;
    failures = 0;
    const std::string blueUrl = fixture("f2.png");
    assets->setFailureListener(blueUrl, QXFunction::fromFunction([](void* resource) {
                                   EXPECT_EQ(resource, nullptr);
                                   ++failures;
                               }));
    QXImage* blue = addImage(nullptr, 0, 20);
    testing::internal::CaptureStdout();
    blue->setTextureFile(blueUrl);
    const bool failed = pumpUntil([] { return failures > 0; });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(failed) << out;
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(out, "IO_ERROR: " + blueUrl + " (its texture's " + std::to_string(square) +
                       " bytes decoded would pass the " + std::to_string(before + wide + square) +
                       " bytes all textures may hold, " + std::to_string(before + wide + square) + " held)\n");
    EXPECT_EQ(blue->getTexture(), nullptr);
    EXPECT_EQ(assets->getTexture(blueUrl), nullptr);
    EXPECT_EQ(context->textureBudget()->held(), before + wide + square);
    frame();
    EXPECT_TRUE(isColour(pixel(1, 1), kGreen));
    EXPECT_TRUE(isColour(pixel(1, 11), kRed));

    // The wide texture goes: its share comes back, and the file fits now.
    green->setTextureFile("");
    assets->freeResource(fixture("green16x8.png"));
    QXLifetime::flush();
    EXPECT_EQ(context->textureBudget()->held(), before + square);
    blue->setTextureFile("");
    blue->setTextureFile(blueUrl);
    ASSERT_TRUE(pumpUntil([&] { return blue->getTexture() != nullptr; }));
    EXPECT_EQ(context->textureBudget()->held(), before + square + square);
    frame();
    EXPECT_TRUE(isColour(pixel(1, 21), kBlue));
    context->limits.textureBytes = savedLimit;
}

// --- Image animation. --------------------------------------------------------

TEST_F(AssetImageTest, ImageAnimFlipsFramesOnItsTimerAndSignalsTheWrap)
{
    const uint32_t colours[3] = {kRed, kGreen, kBlue};
    std::vector<QXTexture*> frames;
    for (int i = 0; i < 3; ++i) {
        QXBitmapData* pixels = solid(8, 8, colours[i]);
        QXTexture* t = ImageEnvironment::context->createTexture(8, 8, 0, false, false, pixels);
        assets->Textures["fx/a" + std::to_string(i + 1) + ".png"] = t;
        frames.push_back(t);
    }
    QXImageAnim* anim = new QXImageAnim();
    objects.push_back(anim);
    root->addChild(anim);
    static int wraps = 0;
    wraps = 0;
    anim->addEventListener(QXObjEvent::OBJ_PLAYOUT, QXFunction::fromFunction([](void*) { ++wraps; }));
    anim->setFrameUrls("fx/a", 1, 3);
    ASSERT_EQ(anim->getFrameUrls().size(), 3u);
    EXPECT_EQ(anim->getFrameUrls()[2], "fx/a3.png");
    anim->setFrameRate(12.5f);  // every 80 ms
    ASSERT_NE(anim->getFrameTimer(), nullptr);
    EXPECT_EQ(anim->getFrameTimer()->intervalMs, 80);
    frame();
    EXPECT_TRUE(isColour(pixel(2, 2), kRed));
    advance(80);
    frame();
    EXPECT_EQ(anim->getFrameIndex(), 1);
    EXPECT_TRUE(isColour(pixel(2, 2), kGreen));
    advance(80);
    advance(80);
    EXPECT_EQ(anim->getFrameIndex(), 0);
    EXPECT_EQ(wraps, 1);
    frame();
    EXPECT_TRUE(isColour(pixel(2, 2), kRed));

    // Hidden: the index moves, the picture does not, and no wrap is signalled.
    anim->setVisible(false);
    advance(80);
    advance(80);
    advance(80);
    EXPECT_EQ(anim->getFrameIndex(), 0);
    EXPECT_EQ(wraps, 1);
    EXPECT_EQ(anim->getTexture(), frames[0]);

    anim->setFrameRate(0.0f);
    EXPECT_EQ(anim->getFrameTimer(), nullptr);
    anim->setFrameRate(10.0f, 5);  // out of range: frame kept, timer restarted
    EXPECT_EQ(anim->getFrameIndex(), 0);
    EXPECT_NE(anim->getFrameTimer(), nullptr);
    // A rate so small its interval is beyond any int waits as long as an int can.
    anim->setFrameRate(1e-30f);
    ASSERT_NE(anim->getFrameTimer(), nullptr);
    EXPECT_EQ(anim->getFrameTimer()->intervalMs, INT32_MAX);
    EXPECT_GT(anim->getFrameTimer()->nextTimeMs, 0);
    advance(80);
    EXPECT_EQ(anim->getFrameIndex(), 0);
    anim->setFrameUrls("fx/a", 1, 1);
    anim->setFrameRate(10.0f);
    EXPECT_EQ(anim->getFrameTimer(), nullptr) << "a single frame needs no timer";
}

// A listener of the load a frame change completes at once (a texture the
// queue holds) may set a rate of its own: the call that changed the frame
// finishes with its own rate and one timer, and no timer is left running
// unstopped to fire into the image after it is gone.
TEST_F(AssetImageTest, ImageAnimFrameLoadListenersLeaveOneTimer)
{
    const uint32_t colours[2] = {kRed, kGreen};
    for (int i = 0; i < 2; ++i) {
        QXTexture* t = ImageEnvironment::context->createTexture(8, 8, 0, false, false, solid(8, 8, colours[i]));
        assets->Textures["fx/b" + std::to_string(i) + ".png"] = t;
    }
    const int callsAtStart = QXFunctionCall::sType.liveCount;
    auto* anim = new QXImageAnim();
    root->addChild(anim);
    static QXImageAnim* sAnim = nullptr;
    static int loads = 0;
    sAnim = anim;
    loads = 0;
    anim->addEventListener(QXObjEvent::OBJ_LOADED, QXFunction::fromFunction([](void*) {
                               if (loads++ == 0)
                                   sAnim->setFrameRate(50.0f, 1, false);
                           }));
    anim->setFrameUrls("fx/b", 0, 2);
    const int callsBefore = QXFunctionCall::sType.liveCount;
    anim->setFrameRate(10.0f, 1);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(anim->getFrameIndex(), 1);
    EXPECT_EQ(anim->getFrameRate(), 10.0f);
    ASSERT_NE(anim->getFrameTimer(), nullptr);
    EXPECT_EQ(anim->getFrameTimer()->intervalMs, 100);
    EXPECT_EQ(QXFunctionCall::sType.liveCount, callsBefore + 1) << "one timer";
    frame();
    EXPECT_TRUE(isColour(pixel(2, 2), kGreen));

    root->removeChild(anim);
    delete anim;
    sAnim = nullptr;
    // A timer left behind would fire into the freed image here.
    for (int i = 0; i < 5; ++i)
        advance(100);
    EXPECT_EQ(QXFunctionCall::sType.liveCount, callsAtStart);
}

// --- Tweens and the grab image. ----------------------------------------------

TEST_F(ImagePixelTest, TweenMovesAnImageBetweenTwoFrames)
{
    QXImage* image = addImage(solid(4, 4, kWhite), 0, 0);
    QXTweenProp props;
    props.push("x", 40.0f, QXTween::TYPE_LINEAR, nullptr);
    QXTween tween;
    tween.start(image, &props, 1.0f);
    frame();
    EXPECT_TRUE(isColour(pixel(1, 1), kWhite));
    for (int i = 0; i < 12; ++i)
        advance(100);
    frame();
    EXPECT_TRUE(isColour(pixel(1, 1), kBlack));
    EXPECT_TRUE(isColour(pixel(41, 1), kWhite));
}

TEST_F(ImagePixelTest, GrabImageWithoutEffectLeavesItsTargetToDrawNormally)
{
    // The grab image walks before its target, whose draw it takes over.
    QXGrabImage* grab = QXGrabImage::createObj();
    objects.push_back(grab);
    root->addChild(grab);
    QXLayer* layer = QXLayer::createObj();
    objects.push_back(layer);
    root->addChild(layer);
    addImage(solid(8, 8, kRed), 0, 0, layer);
    grab->createTexture(kTargetSize, kTargetSize);
    QXTexture* made = grab->grabTexture;
    grab->createTexture(kTargetSize, kTargetSize);
    EXPECT_EQ(grab->grabTexture, made) << "the same size keeps the texture";
    grab->createTexture(0, 10);
    EXPECT_EQ(grab->grabTexture, made);
    grab->setTargetLayer(layer);
    layer->grabbed = true;
    frame();
    EXPECT_FALSE(layer->grabbed);
    EXPECT_TRUE(isColour(pixel(2, 2), kRed));
    EXPECT_EQ(target->renderState.drawCalls, 1) << "only the layer's image draws";
    grab->setTargetLayer(nullptr);
}

// Sizes a script may give that no int holds saturate where the draw path
// takes them as whole pixels: a grab image's own size against a requested
// texture size, and the stage's size in the 2D view matrix.
TEST_F(ImagePixelTest, SizesBeyondTheIntRangeSaturate)
{
    QXGrabImage* grab = QXGrabImage::createObj();
    objects.push_back(grab);
    grab->createTexture(kTargetSize, kTargetSize);
    // The first texture is marked: a remade one may take its freed address,
    // but not its clear colour.
    grab->grabTexture->setColor(0.25f, 0.5f, 0.75f, 1.0f);
    grab->setWidth(1e20f);
    grab->createTexture(kTargetSize, kTargetSize);
    ASSERT_NE(grab->grabTexture, nullptr);
    EXPECT_EQ(grab->grabTexture->clearColor[0], 0.0f) << "the size differs from the request";
    EXPECT_EQ(grab->getWidth(), static_cast<float>(kTargetSize));

    QXStage* stage = ImageEnvironment::stage;
    addImage(solid(8, 8, kRed), 0, 0);
    stage->setWidth(1e20f);
    frame();
    stage->setWidth(static_cast<float>(kTargetSize));
    frame();
    EXPECT_TRUE(isColour(pixel(2, 2), kRed));
}

TEST_F(ImagePixelTest, GrabImageInsideItsOwnTargetCapturesOnceInsteadOfRecursing)
{
    QXLayer* layer = QXLayer::createObj();
    objects.push_back(layer);
    root->addChild(layer);
    addImage(solid(8, 8, kRed), 0, 0, layer);
    QXGrabImage* grab = QXGrabImage::createObj();
    objects.push_back(grab);
    layer->addChild(grab);
    grab->createTexture(kTargetSize, kTargetSize);
    grab->setTargetLayer(layer);
    grab->setShaderType(QXImage::SHADER_GRAY);
    // Capturing the layer walks the grab again; it must draw nothing then
    // rather than capture itself until the stack runs out. Each frame ends,
    // the layer is not left marked grabbed (which would keep it and the grab
    // inside it from drawing from the next frame on), and the capture hands
    // the frame's target back, where the grab then shows the layer's red in
    // gray over it.
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_FALSE(layer->grabbed) << "frame " << i;
        const uint32_t shown = pixel(2, 2);
        const int red = (shown >> 16) & 0xFF, green = (shown >> 8) & 0xFF, blue = shown & 0xFF;
        EXPECT_TRUE(red == green && green == blue && std::abs(red - 76) <= 2)
            << "frame " << i << ": " << std::hex << shown;
    }
    grab->setTargetLayer(nullptr);
}

TEST_F(ImagePixelTest, GrabImageWhoseLayerIsDeletedDrawsNothingAndForgetsIt)
{
    QXGrabImage* grab = QXGrabImage::createObj();
    objects.push_back(grab);
    root->addChild(grab);
    QXLayer* layer = QXLayer::createObj();
    root->addChild(layer);
    addImage(solid(8, 8, kRed), 0, 0, layer);
    grab->createTexture(kTargetSize, kTargetSize);
    grab->setTargetLayer(layer);
    frame();
    ASSERT_TRUE(isColour(pixel(2, 2), kRed));

    // The layer and its image go; the grab must not write the layer's flag
    // or draw it (AddressSanitizer reports either).
    delete layer;
    EXPECT_EQ(grab->getTargetLayer(), nullptr);
    frame();
    EXPECT_TRUE(isColour(pixel(2, 2), kBlack));
    EXPECT_EQ(target->renderState.drawCalls, 0);

    // A new target is taken without touching the dead one.
    QXLayer* next = QXLayer::createObj();
    objects.push_back(next);
    root->addChild(next);
    addImage(solid(8, 8, kBlue), 0, 0, next);
    grab->setTargetLayer(next);
    frame();
    EXPECT_TRUE(isColour(pixel(2, 2), kBlue));
    grab->setTargetLayer(nullptr);
}

}  // namespace
