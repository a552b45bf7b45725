// The image batch draws exactly what the one-draw-per-image path draws.
#include "images/ImageTestSupport.h"

#include <functional>

#include "display/QXDraw2D.h"
#include "display/QXImage.h"
#include "display/QXRenderStateStack.h"
#include "display/QXRenderTexture.h"
#include "render/QXDeclarationCache.h"
#include "render/QXDrawSetup.h"
#include "render/QXRenderContext.h"
#include "render/QXShaderConstants.h"
#include "render/QXStaticBuffers.h"
#include "render/QXTexture.h"
#include "render/d3d9/DirectX9Context.h"

namespace {

class ImageBatchTest : public ImagePixelTest {
protected:
    void TearDown() override
    {
        ImageEnvironment::context->setImageBatching(false);
        ImagePixelTest::TearDown();
        for (auto& texture : shared)
            texture->dispose();
    }

    // One texture for many images, as files from the asset queue are.
    QXTexture* share(QXBitmapData* pixels)
    {
        QXTexture* texture =
            ImageEnvironment::context->createTexture(pixels->getWidth(), pixels->getHeight(), 0, false, false, pixels);
        shared.emplace_back(texture);
        return texture;
    }
    QXImage* addShared(QXTexture* texture, float x, float y, QXDisplayContainer* parent = nullptr)
    {
        QXImage* image = addImage(nullptr, x, y, parent);
        image->setTexture(texture);
        return image;
    }

    std::vector<std::unique_ptr<QXTexture>> shared;

    // The frame drawn one image at a time, then batched; both are returned.
    std::pair<QXBitmapData, QXBitmapData> bothWays()
    {
        ImageEnvironment::context->setImageBatching(false);
        QXBitmapData single = frame();
        const int singleCalls = target->renderState.drawCalls;
        ImageEnvironment::context->setImageBatching(true);
        QXBitmapData batched = frame();
        EXPECT_EQ(target->renderState.drawCalls, singleCalls) << "the statistics count images either way";
        EXPECT_EQ(ImageEnvironment::context->queuedImages(), 0) << "the pass ends with nothing queued";
        return {single, batched};
    }

    // Binds the target and walks the tree without a pass around it, so its
    // plain images wait in the context's queue.
    void queueTree(QXDisplayObject* tree)
    {
        DirectX9Context* context = ImageEnvironment::context;
        context->setImageBatching(true);
        context->beginFrame();
        target->uploadGPU();
        context->targetTexture(target->getBaseTexture(), true, 0, 0);
        context->clear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0xFFFF);
        QXRenderStateStack stack;
        tree->render(&stack);
    }
    void readTarget()
    {
        ImageEnvironment::context->copyToBitmapData(target->getBaseTexture(), &shot);
        ImageEnvironment::context->endFrame();
        ImageEnvironment::context->targetBackBuffer();
    }
    // A textured quad drawn straight through the device, as a pass of the
    // renderer would: its own program, blend, constants, buffers and texture.
    static void drawThroughDevice(QXTexture* texture, float x, float y, float w, float h, int blendKind)
    {
        DirectX9Context* context = ImageEnvironment::context;
        setupDraw(700, blendKind, QXContext::CULL_NONE, false, false, false, false, false);
        QXMatrix3D m;
        m.appendScale(w, h, 1.0f);
        m.appendTranslation(x, y, 0.0f);
        m.append(getViewMatrix2D());
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        context->setProgramMatrix(0, CONST_MVP_MATRIX, &m, 0);
        context->setProgramVectors(0, CONST_ACOLOR, white, 1);
        context->setProgramVectors(1, CONST_ADDCOLOR, none, 1);
        context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(20));
        context->bindVertexBuffer(getQuadVertexBuffer(), 0);
        context->bindTexture(0, texture, false, true);
        context->drawIndexed(getQuadIndexBuffer(), 0, -1);
    }

    static int differences(const QXBitmapData& a, const QXBitmapData& b)
    {
        int count = 0;
        for (int y = 0; y < kTargetSize; ++y)
            for (int x = 0; x < kTargetSize; ++x)
                count += a.getPixel(x, y) != b.getPixel(x, y);
        return count;
    }
};

TEST_F(ImageBatchTest, MixedSceneIsPixelIdentical)
{
    QXTexture* red = share(solid(8, 8, kRed));
    QXBitmapData* halfPixels = solid(8, 8, kGreen);
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            halfPixels->setPixel(x, y, kBlue);
    QXTexture* halves = share(halfPixels);
    QXTexture* white = share(solid(16, 16, kWhite));
    // Overlapping images of one picture: the later one on top.
    for (int i = 0; i < 6; ++i) {
        QXImage* image = addShared(i < 3 ? red : halves, 4.0f + i * 5, 4.0f + i * 3);
        image->setColor(1.0f, i % 3 ? 1.0f : 0.5f, 1.0f);
        image->setFlipX(i == 3);
        image->setFlipY(i == 4);
    }
    QXImage* faded = addShared(white, 30, 30);
    faded->setAlpha(0.5f);
    QXImage* turned = addShared(halves, 50, 10);
    turned->setPivot(0.5f, 0.5f);
    turned->setRotationZ(90.0f);
    turned->setScaleY(2.0f);
    // A gray image between batched ones keeps its place in the order.
    QXImage* gray = addShared(red, 8, 40);
    gray->setShaderType(QXImage::SHADER_GRAY);
    addShared(halves, 12, 42);
    QXImage* added = addShared(halves, 40, 50);
    added->setAddColor(0.0f, 0.0f, 0.5f);
    // A clipped container between two unclipped images.
    QXSprite* clip = new QXSprite();
    objects.push_back(clip);
    root->addChild(clip);
    clip->setClipRect(20, 20, 6, 5);
    addShared(white, 18, 18, clip);
    addShared(white, 24, 22);

    auto shots = bothWays();
    EXPECT_EQ(differences(shots.first, shots.second), 0);
    if (HasFailure()) {
        shot = shots.first;
        dump("batch_single");
        shot = shots.second;
        dump("batch_batched");
    }
}

// A frame's images reach the device buffer in runs of a few hundred as they
// are queued: each keeps its own place and tint across the runs, the last
// part-filled run included.
TEST_F(ImageBatchTest, ImagesAcrossTheQueuesRunsKeepTheirPlaceAndTint)
{
    QXTexture* white = share(solid(1, 1, kWhite));
    const int images = 700;
    for (int i = 0; i < images; ++i) {
        QXImage* image = addShared(white, static_cast<float>(i % kTargetSize), static_cast<float>(i / kTargetSize));
        image->setColor((i % 7) / 6.0f, (i % 11) / 10.0f, 0.25f + (i % 13) / 16.0f);
    }
    auto shots = bothWays();
    EXPECT_EQ(differences(shots.first, shots.second), 0);
    // The last row holds no image: its pixels are the clear colour.
    const uint32_t background = shots.second.getPixel(kTargetSize - 1, kTargetSize - 1);
    int lit = 0;
    for (int i = 0; i < images; ++i)
        lit += shots.second.getPixel(i % kTargetSize, i / kTargetSize) != background;
    EXPECT_EQ(lit, images) << "every image drawn";
    EXPECT_EQ(shots.second.getPixel(images % kTargetSize, images / kTargetSize), background) << "and nothing past them";
}

TEST_F(ImageBatchTest, RenderTextureDrawInsideATreeFlushesAroundIt)
{
    QXBitmapData* green = solid(8, 8, kGreen);
    QXSprite* inner = new QXSprite();
    objects.push_back(inner);
    addImage(solid(8, 8, kRed), 0, 0, inner);
    QXRenderTexture texture;
    texture.create(kTargetSize, kTargetSize);
    texture.setColor(0.0f, 0.0f, 1.0f);

    addImage(green, 0, 0);
    ImageEnvironment::context->setImageBatching(true);
    ImageEnvironment::context->beginFrame();
    // Queued for the target, then a pass into another texture, then more.
    target->draw(root);
    texture.draw(inner);
    ImageEnvironment::context->endFrame();
    QXImage* shown = addImage(nullptr, 16, 0);
    shown->setTexture(&texture);
    shown->setWidth(16);
    shown->setHeight(16);
    frame();
    EXPECT_EQ(pixel(2, 2) & 0xFFFFFF, kGreen & 0xFFFFFF);
    EXPECT_EQ(pixel(17, 1) & 0xFFFFFF, kRed & 0xFFFFFF) << "the pass drew its own tree";
    EXPECT_EQ(pixel(30, 14) & 0xFFFFFF, kBlue & 0xFFFFFF);
    shown->setTexture(nullptr);
    texture.dispose();
}

TEST_F(ImageBatchTest, ImagesOfOnePictureQueueUntilSomethingElseDraws)
{
    QXTexture* red = share(solid(2, 2, kRed));
    for (int i = 0; i < 5000; ++i)
        addShared(red, static_cast<float>(i % 60), static_cast<float>((i / 60) % 60));
    auto shots = bothWays();
    EXPECT_EQ(differences(shots.first, shots.second), 0);

    // Walked without a pass around it, the images wait in the batch; a
    // gray image (drawn alone) flushes them first.
    QXRenderStateStack stack;
    ImageEnvironment::context->targetTexture(target->getBaseTexture(), true, 0, 0);
    QXSprite* few = new QXSprite();
    objects.push_back(few);
    for (int i = 0; i < 3; ++i)
        addShared(red, 0, 0, few);
    few->render(&stack);
    EXPECT_EQ(ImageEnvironment::context->queuedImages(), 3);
    QXImage* gray = addShared(red, 0, 0, few);
    gray->setShaderType(QXImage::SHADER_GRAY);
    gray->render(&stack);
    EXPECT_EQ(ImageEnvironment::context->queuedImages(), 0);
    ImageEnvironment::context->targetBackBuffer();
}

TEST_F(ImageBatchTest, StageFrameEndDrawsWhatTheTreeLeftQueued)
{
    // Images of one picture stay queued in the context after the stage's
    // walk of its tree; the end of the frame must not leave them behind.
    QXTexture* red = share(solid(4, 4, kRed));
    QXStage* stage = ImageEnvironment::stage;
    QXSprite* layer = new QXSprite();
    objects.push_back(layer);
    stage->addChild(layer);
    for (int i = 0; i < 3; ++i)
        addShared(red, static_cast<float>(i * 4), 0.0f, layer);
    ImageEnvironment::context->setImageBatching(true);
    ImageEnvironment::context->beginFrame();
    stage->renderTree();
    EXPECT_EQ(ImageEnvironment::context->queuedImages(), 3);
    ImageEnvironment::context->endFrame();
    EXPECT_EQ(ImageEnvironment::context->queuedImages(), 0);
    stage->removeChild(layer, false);
}

TEST_F(ImageBatchTest, ADeviceDrawAfterQueuedImagesLandsOnThemUnderItsOwnState)
{
    // A renderer pass sets its own state and draws through the device while
    // images wait: they must be drawn before its first call, or they would
    // cover its pixels, or its draw would run under their state.
    QXTexture* red = share(solid(4, 4, kRed));
    QXTexture* blue = share(solid(4, 4, kBlue));
    QXSprite* tree = new QXSprite();
    objects.push_back(tree);
    addShared(red, 0, 0, tree);
    addShared(red, 8, 0, tree);
    queueTree(tree);
    ASSERT_EQ(ImageEnvironment::context->queuedImages(), 2);
    drawThroughDevice(blue, 0, 0, 12, 4, QXRenderContext::BLEND_ADD);
    readTarget();
    EXPECT_EQ(pixel(1, 1) & 0xFFFFFF, 0xFF00FFu) << "blue added onto the queued red";
    EXPECT_EQ(pixel(9, 2) & 0xFFFFFF, 0xFF00FFu);
    EXPECT_EQ(pixel(5, 1) & 0xFFFFFF, kBlue & 0xFFFFFF) << "blue alone between the images";
}

TEST_F(ImageBatchTest, ReadBackAndAScissorChangeDrawQueuedImagesFirst)
{
    QXTexture* red = share(solid(8, 8, kRed));
    QXSprite* tree = new QXSprite();
    objects.push_back(tree);
    addShared(red, 0, 0, tree);
    queueTree(tree);
    readTarget();
    EXPECT_EQ(pixel(6, 6) & 0xFFFFFF, kRed & 0xFFFFFF) << "a read-back sees the queued image";

    // Queued without a scissor, the image is drawn whole although a smaller
    // scissor is set before anything else draws.
    queueTree(tree);
    ASSERT_EQ(ImageEnvironment::context->queuedImages(), 1);
    QXRectangle corner(0, 0, 2, 2);
    ImageEnvironment::context->setScissor(&corner);
    readTarget();
    ImageEnvironment::context->setScissor(nullptr);
    EXPECT_EQ(pixel(1, 1) & 0xFFFFFF, kRed & 0xFFFFFF);
    EXPECT_EQ(pixel(6, 6) & 0xFFFFFF, kRed & 0xFFFFFF) << "the image was cut by a scissor set after it";
}

// Consecutive images merge into one draw only while the picture and the blend
// stay the same; where merging would move an image past another picture's or
// change how it blends, the queue draws what waits first. Small pictures
// drawn from their copies in one page are one picture: only the blend
// splits them. Each case is drawn both ways and compared, with the device
// draws the batched frame made, with copies and without.
struct MergeCase {
    const char* name;
    // Per image: picture (0 red, 1 green, 2 dark gray), blend kind, alpha, x.
    struct Placed {
        int picture;
        int blend;
        float alpha;
        float x;
    };
    std::vector<Placed> images;
    int deviceDraws;
    int drawsFromCopies;
    // A pixel where the order or the blend shows, and its colour there.
    int probeX;
    uint32_t probe;
};

TEST_F(ImageBatchTest, MergingStopsWhereItWouldChangeOrderOrBlend)
{
    QXTexture* pictures[3] = {share(solid(8, 8, kRed)), share(solid(8, 8, kGreen)), share(solid(8, 8, 0xFF404040u))};
    const int normal = QXRenderContext::BLEND_NORMAL, add = QXRenderContext::BLEND_ADD;
    const std::vector<MergeCase> cases = {
        {"one picture, one blend: a single draw",
         {{0, normal, 1.0f, 0}, {0, normal, 1.0f, 4}, {0, normal, 1.0f, 8}},
         1,
         1,
         6,
         kRed},
        {"red, green, red overlapping: the last red covers the green",
         {{0, normal, 1.0f, 0}, {1, normal, 1.0f, 4}, {0, normal, 1.0f, 8}},
         3,
         1,
         10,
         kRed},
        {"green after two reds lies on the second",
         {{0, normal, 1.0f, 0}, {0, normal, 1.0f, 20}, {1, normal, 1.0f, 24}},
         2,
         1,
         26,
         kGreen},
        {"an added gray between normal grays is a draw of its own",
         {{2, normal, 1.0f, 0}, {2, add, 1.0f, 4}, {2, normal, 1.0f, 20}},
         3,
         3,
         6,
         0xFF808080u},
        {"a faded image of an opaque picture merges but still blends",
         {{1, normal, 1.0f, 36}, {0, normal, 1.0f, 30}, {0, normal, 0.5f, 34}},
         2,
         1,
         39,
         0xFF808000u},
    };
    DirectX9Context* context = ImageEnvironment::context;
    for (const MergeCase& c : cases) {
        for (const bool copies : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (copies ? ", from copies" : ""));
            root->removeChildren(false);
            for (const MergeCase::Placed& placed : c.images) {
                QXImage* image = addShared(pictures[placed.picture], placed.x, 4.0f);
                image->setBlendType(placed.blend);
                image->setAlpha(placed.alpha);
            }
            context->setTextureCopies(copies);
            context->setImageBatching(false);
            const QXBitmapData single = frame();
            context->setImageBatching(true);
            const int drawsBefore = context->imageQueueDraws();
            const QXBitmapData& batched = frame();
            EXPECT_EQ(context->imageQueueDraws() - drawsBefore, copies ? c.drawsFromCopies : c.deviceDraws);
            EXPECT_EQ(differences(single, batched), 0);
            // Within one LSB: the faded case mixes half of red onto green.
            const uint32_t got = batched.getPixel(c.probeX, 6);
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((c.probe >> shift) & 0xFF), 1)
                    << std::hex << got;
        }
    }
    context->setTextureCopies(true);
}

}  // namespace

namespace {

// Runs a call where the tree's walk reaches it, as a script listener that a
// draw calls (a component's RESIZE) runs amid the images.
class CallInRender : public QXDisplayObject {
public:
    explicit CallInRender(std::function<void()> call) : mCall(std::move(call)) {}
    void render(QXRenderStateStack*) override { mCall(); }

private:
    std::function<void()> mCall;
};

}  // namespace

// An image of a render texture waits in the queue when something inside the
// same draw makes the texture's target again or lets it go: the image still
// shows what the texture held when it was drawn, as it would drawn alone.
TEST_F(ImageBatchTest, ImagesQueuedFromARenderTextureKeepItsPicturePastItsNextTarget)
{
    const struct {
        const char* name;
        std::function<void(QXRenderTexture&)> change;
    } kChanges[] = {
        {"CreatedAgain", [](QXRenderTexture& texture) { texture.create(16, 16); }},
        {"Disposed", [](QXRenderTexture& texture) { texture.dispose(); }},
    };
    for (const auto& change : kChanges) {
        SCOPED_TRACE(change.name);
        QXRenderTexture texture;
        texture.create(16, 16);
        texture.setColor(1.0f, 0.0f, 0.0f);
        QXSprite empty;
        texture.draw(&empty);
        QXImage* shown = addImage(nullptr, 0, 0);
        shown->setTexture(&texture);
        auto* changer = new CallInRender([&] { change.change(texture); });
        objects.push_back(changer);
        root->addChild(changer);
        ImageEnvironment::context->setImageBatching(true);
        frame();
        EXPECT_EQ(pixel(2, 2) & 0xFFFFFF, kRed & 0xFFFFFF) << "the picture the texture held when the image was drawn";
        root->removeChild(changer);
        root->removeChild(shown);
        shown->setTexture(nullptr);
        texture.dispose();
    }
}
