// Water and flowers drawn through the device and read back: water fades
// towards the shore by its corners' depth factors, and flower tops sway with
// the running time and are pushed aside and back over 1.5 s.
#include "images/ImageTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/QXAssets.h"
#include "core/QXMatrix3D.h"
#include "display/QXRenderStateStack.h"
#include "display/QXSprite.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "render/QXTexture.h"
#include "tests/support/TestModules.h"
#include "world/QXFlower.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXWater.h"
#include "world/WorldModule.h"

namespace {

constexpr float kPi = 3.14159265358979f;

class WaterFlowerPixelTest : public AssetImageTest {
protected:
    void SetUp() override
    {
        registerWorldModule(testModules());
        AssetImageTest::SetUp();
        // Uploads are made in the draw, as in the frames before the device
        // first ends one; once it has, they wait for the GPU manager.
        savedFrameEnded = QXContext::frameEnded;
        QXContext::frameEnded = false;
        savedAmbient = QXRenderContext::sLightAmbient;
        savedDiffuse = QXRenderContext::sLightDiffuse;
        savedLightDir = QXRenderContext::sLightDir;
        savedCamera = QXCamera::sceneCamera();
        savedFeedback = QXRenderer::sOpenFeedback;
        savedNewWind = QXRenderer::sFeedbackNewWind;
        savedFogLamp = QXRenderer::sOpenFogLamp;
        savedShadow = QXRenderer::sOpenShadowMap;
        QXRenderer::sOpenFogLamp = false;
        QXRenderer::sOpenShadowMap = false;
        QXRenderer::sOpenFeedback = false;
        // Lit by the ambient colour alone: a pixel shows its colour times
        // its opacity over the black target.
        QXRenderContext::sLightAmbient = QXVector4(1, 1, 1, 1);
        QXRenderContext::sLightDiffuse = QXVector4(0, 0, 0, 0);
    }
    void TearDown() override
    {
        QXContext::frameEnded = savedFrameEnded;
        QXRenderContext::sLightAmbient = savedAmbient;
        QXRenderContext::sLightDiffuse = savedDiffuse;
        QXRenderContext::sLightDir = savedLightDir;
        QXCamera::sceneCamera() = savedCamera;
        QXRenderer::sOpenFeedback = savedFeedback;
        QXRenderer::sFeedbackNewWind = savedNewWind;
        QXRenderer::sOpenFogLamp = savedFogLamp;
        QXRenderer::sOpenShadowMap = savedShadow;
        AssetImageTest::TearDown();
    }
    // A 4 x 4 texture of one colour known to the asset queue by name; the
    // queue frees it after the test.
    void namedTexture(const std::string& name, uint32_t argb)
    {
        QXTexture* t = QXContext::instance->createTexture(4, 4, 0, false, false, solid(4, 4, argb));
        assets->Textures[name] = t;
    }
    // Where a world point lands on the target, through the scene camera's
    // own matrix: column and row in units where pixel i spans [i, i + 1]
    // (row 0 at the top). The device puts pixel centres on whole viewport
    // coordinates, half a pixel from where clip space alone puts them.
    static void project(const QXVector3& p, float& column, float& row)
    {
        QXMatrix3D& m = QXCamera::sceneCamera().viewProjectionMatrix();
        const float x = p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12];
        const float y = p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13];
        const float w = p.x * m.m[3] + p.y * m.m[7] + p.z * m.m[11] + m.m[15];
        column = (x / w + 1.0f) * 0.5f * kTargetSize + 0.5f;
        row = (1.0f - y / w) * 0.5f * kTargetSize + 0.5f;
    }

    QXVector4 savedAmbient, savedDiffuse;
    QXVector3 savedLightDir;
    QXCamera savedCamera;
    bool savedFeedback = false, savedNewWind = false, savedFogLamp = false, savedShadow = false;
    bool savedFrameEnded = true;
};

// The water's opacity over ground that is flat up to x 16 and then rises
// 20 units every 8: 0.8 over the deep part, falling to 0 at x 48.
float shoreFactor(float x)
{
    const float ground = x <= 16.0f ? 0.0f : (x - 16.0f) * 2.5f;
    return QXWater::depthFactor(80.0f, ground);
}

TEST_F(WaterFlowerPixelTest, WaterFadesTowardsTheShore)
{
    namedTexture("water_normal", 0xFF8080FFu);  // a flat normal map
    namedTexture("tex_noise", 0xFF808080u);
    namedTexture("tex_white", 0xFFFFFFFFu);
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    ASSERT_TRUE(t->initWithSize(1, 1, 8, 8, 1, true));
    const int W = t->gridWidth();
    for (int r = 0; r < W; ++r)
        for (int c = 0; c < W; ++c)
            t->mHeightVals[static_cast<std::size_t>(c + r * W)] = c <= 2 ? 0.0f : static_cast<float>(c - 2) * 20.0f;
    std::unique_ptr<QXWater> water(QXWater::createObj());
    water->mHeight = 80.0f;
    water->setTexture("water_normal");
    ASSERT_NE(water->getTexture(), nullptr);
    water->setColor(0.0f, 0.0f, 1.0f, 1.0f);
    // Not over the last grid column or row, where heights read 0.
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 7; ++column)
            water->addCell(t.get(), 0, column, row);
    root->addChild(water.get());

    QXCamera& camera = QXCamera::sceneCamera();
    const QXVector3 up(0, 1, 0);
    camera.lookAt(32, 32, 180, 32, 32, 80, &up);
    camera.perspective(35.0f, kTargetSize, kTargetSize, 1.0f, 1000.0f);
    frame();
    root->removeChild(water.get());

    // The deep part's colour, then every probe along the middle row against
    // it scaled by the probe's depth factor.
    float deepColumn = 0, row = 0;
    project(QXVector3(8.0f, 32.0f, 80.0f), deepColumn, row);
    const uint32_t deep = pixel(static_cast<int>(deepColumn), static_cast<int>(row));
    EXPECT_GT(blue(deep), 100) << "the water shows over the deep ground";
    EXPECT_GE(blue(deep), red(deep)) << "tinted blue";
    bool ok = true;
    int faded = 0;
    for (float x = 4.0f; x < 55.0f; x += 3.0f) {
        float column = 0;
        project(QXVector3(x, 32.0f, 80.0f), column, row);
        // The pixel's centre is where the factor is read.
        float cx = 0, cy = 0;
        project(QXVector3(0.0f, 32.0f, 80.0f), cx, cy);
        float cx1 = 0;
        project(QXVector3(1.0f, 32.0f, 80.0f), cx1, cy);
        const int px = static_cast<int>(column);
        const float worldX = (static_cast<float>(px) + 0.5f - cx) / (cx1 - cx);
        const float k = shoreFactor(worldX) / 0.8f;
        const uint32_t c = pixel(px, static_cast<int>(row));
        const bool near = std::abs(blue(c) - blue(deep) * k) <= 6.0f && std::abs(red(c) - red(deep) * k) <= 6.0f;
        EXPECT_TRUE(near) << "x " << worldX << " factor " << shoreFactor(worldX) << ": blue " << blue(c) << " against "
                          << blue(deep) * k;
        ok = ok && near;
        faded += k < 0.99f && k > 0.01f ? 1 : 0;
    }
    EXPECT_GE(faded, 6) << "probes on the slope";
    // Beyond the shore the target stays black.
    float dryColumn = 0;
    project(QXVector3(52.0f, 32.0f, 80.0f), dryColumn, row);
    EXPECT_EQ(pixel(static_cast<int>(dryColumn), static_cast<int>(row)) & 0xFFFFFFu, 0u);
    if (!ok)
        dump("water_shore");
}

TEST_F(WaterFlowerPixelTest, WaterSurfaceMovesWithTheRunningTime)
{
    // A normal map of four tilted normals and a noise of four values: the
    // noise, read at a place that moves with the running time, shifts where
    // the normal map is read, so the lit surface changes between frames.
    QXBitmapData* normals = bitmap(2, 2);
    normals->setPixel(0, 0, 0xFFFF80C0u);
    normals->setPixel(1, 0, 0xFF0080C0u);
    normals->setPixel(0, 1, 0xFF80FFC0u);
    normals->setPixel(1, 1, 0xFF8000C0u);
    assets->Textures["water_tilted"] = QXContext::instance->createTexture(2, 2, 0, false, false, normals);
    QXBitmapData* noise = bitmap(2, 2);
    noise->setPixel(0, 0, 0xFF000000u);
    noise->setPixel(1, 0, 0xFFFF0000u);
    noise->setPixel(0, 1, 0xFF00FF00u);
    noise->setPixel(1, 1, 0xFFFFFF00u);
    assets->Textures["tex_noise"] = QXContext::instance->createTexture(2, 2, 0, false, false, noise);
    namedTexture("tex_white", 0xFFFFFFFFu);
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    ASSERT_TRUE(t->initWithSize(1, 1, 8, 32, 1, true));
    std::unique_ptr<QXWater> water(QXWater::createObj());
    water->mHeight = 100.0f;
    water->setTexture("water_tilted");
    water->setColor(1.0f, 1.0f, 1.0f, 1.0f);
    water->addCell(t.get(), 0, -1, -1);
    root->addChild(water.get());
    QXRenderContext::sLightAmbient = QXVector4(0, 0, 0, 0);
    QXRenderContext::sLightDiffuse = QXVector4(1, 1, 1, 1);
    QXRenderContext::sLightDir = QXVector3(-1, 0, -1);
    QXCamera& camera = QXCamera::sceneCamera();
    const QXVector3 up(0, 1, 0);
    camera.lookAt(128, 128, 500, 128, 128, 100, &up);
    camera.perspective(35.0f, kTargetSize, kTargetSize, 1.0f, 1000.0f);
    advance(1000);
    frame();
    const QXBitmapData first = shot;
    advance(1500);
    frame();
    root->removeChild(water.get());
    int changed = 0, lit = 0;
    for (int y = 0; y < kTargetSize; ++y)
        for (int x = 0; x < kTargetSize; ++x) {
            const uint32_t a = first.getPixel(x, y), b = shot.getPixel(x, y);
            lit += red(a) > 8 ? 1 : 0;
            changed += std::abs(red(a) - red(b)) + std::abs(green(a) - green(b)) > 6 ? 1 : 0;
        }
    EXPECT_GT(lit, kTargetSize * kTargetSize / 4) << "the water is drawn";
    EXPECT_GT(changed, kTargetSize * kTargetSize / 8) << "the surface moved between the frames";
}

// One flower of a size at angle 0 standing at foot, seen from the front
// (looking along +y, z up) from a distance, the view centred on centreX.
struct FlowerView {
    QXVector3 foot;
    float size;
    float distance;
    float centreX;
};

// Per row of the target, the centre of the flower's pixels (columns), or
// -1 for a row the flower does not cover.
std::vector<float> rowCentres(const QXBitmapData& shot)
{
    std::vector<float> centres(kTargetSize, -1.0f);
    for (int y = 0; y < kTargetSize; ++y) {
        float sum = 0, weight = 0;
        for (int x = 0; x < kTargetSize; ++x) {
            const float g = static_cast<float>(green(shot.getPixel(x, y)));
            if (g > 128.0f) {
                sum += (static_cast<float>(x) + 0.5f) * g;
                weight += g;
            }
        }
        if (weight > 0)
            centres[static_cast<std::size_t>(y)] = sum / weight;
    }
    return centres;
}

// While the device defers uploads, a chunk, a water or a flower shape whose
// buffers or textures are not on it yet is queued with the GPU manager and
// skipped; once the manager's steps have uploaded them it draws.
TEST_F(WaterFlowerPixelTest, DeferredUploadsAreQueuedAndSkipped)
{
    namedTexture("ground", 0xFF804020u);
    namedTexture("water_normal", 0xFF8080FFu);
    namedTexture("tex_noise", 0xFF808080u);
    namedTexture("tex_white", 0xFFFFFFFFu);
    namedTexture("flower", 0xFF00FF00u);
    QXCamera& camera = QXCamera::sceneCamera();
    const QXVector3 up(0, 1, 0);
    camera.lookAt(32, 32, 180, 32, 32, 0, &up);
    camera.perspective(35.0f, kTargetSize, kTargetSize, 1.0f, 1000.0f);
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    ASSERT_TRUE(t->initWithSize(1, 1, 8, 8, 1, true));
    QXTerrainChunk* chunk = t->getChunk(0);
    chunk->mTextureFiles = {"ground"};
    t->addChunk(chunk);
    std::unique_ptr<QXWater> water(QXWater::createObj());
    water->mHeight = 50.0f;
    water->setTexture("water_normal");
    water->addCell(t.get(), 0, -1, -1);
    std::unique_ptr<QXFlower> flower(QXFlower::createObj());
    flower->setTexture("flower");
    flower->drawFlower(QXVector3(32, 32, 0), 16.0f, 0.0f);
    flower->axisBox.mergePos(24, 24, 0);
    flower->axisBox.mergePos(40, 40, 16);

    QXFreeGPUManager* manager = QXFreeGPUManager::instance();
    auto texture = [](const char* name) { return dynamic_cast<QXTexture*>(QXAssets::instance->getTexture(name)); };
    struct Case {
        const char* name;
        QXDisplayObject* object;
        std::vector<QXObject*> resources;  // in the order they are queued
    };
    const Case cases[] = {
        {"chunk", chunk, {chunk, chunk->layers()[0]->getTexture(), texture("ground")}},
        {"water", water.get(), {water.get(), texture("water_normal"), texture("tex_noise")}},
        {"flower", flower.get(), {flower.get(), texture("flower")}},
    };
    const bool deferring = QXContext::frameEnded;
    QXContext::frameEnded = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (QXObject* resource : c.resources) {
            ASSERT_NE(resource, nullptr);
            resource->releaseGPU();
        }
        QXRenderStateStack stack;
        for (QXObject* resource : c.resources) {
            stack.reset();
            c.object->render(&stack);
            EXPECT_EQ(stack.drawCalls, 0);
            EXPECT_FALSE(resource->hasGPU()) << "nothing uploads in the draw";
            EXPECT_TRUE(manager->isPending(resource));
            while (manager->loadStep()) {
            }
            EXPECT_TRUE(resource->hasGPU());
        }
        stack.reset();
        c.object->render(&stack);
        EXPECT_EQ(stack.drawCalls, 1) << "drawn once all is on the device";
        for (QXObject* resource : c.resources)
            manager->remove(resource);
    }
    QXContext::frameEnded = deferring;
}

class FlowerPixelTest : public WaterFlowerPixelTest {
protected:
    void place(const FlowerView& view)
    {
        namedTexture("flower_green", 0xFF00FF00u);
        flower.reset(QXFlower::createObj());
        flower->setTexture("flower_green");
        ASSERT_NE(flower->getTexture(), nullptr);
        flower->drawFlower(view.foot, view.size, 0.0f);
        flower->axisBox.mergePos(view.foot.x - view.size / 2, view.foot.y - view.size / 2, view.foot.z);
        flower->axisBox.mergePos(view.foot.x + view.size / 2, view.foot.y + view.size / 2, view.foot.z + view.size);
        root->addChild(flower.get());
        QXCamera& camera = QXCamera::sceneCamera();
        const QXVector3 up(0, 0, 1);
        const float h = view.size / 2;
        camera.lookAt(view.centreX, -view.distance, h, view.centreX, 0, h, &up);
        camera.perspective(35.0f, kTargetSize, kTargetSize, 1.0f, 1000.0f);
        mView = view;
    }
    void TearDown() override
    {
        if (flower)
            root->removeChild(flower.get());
        flower.reset();
        WaterFlowerPixelTest::TearDown();
    }
    // Draws a frame with the scheduler's clock at ms.
    void frameAt(int ms)
    {
        const float now = QXScheduler::instance()->getRunningTime();
        ASSERT_LE(now, static_cast<float>(ms));
        if (static_cast<float>(ms) > now)
            advance(ms - static_cast<int>(now));
        frame();
    }
    // The column of world point (x, 0, z) and its row.
    static float columnOf(float x, float z)
    {
        float column = 0, row = 0;
        project(QXVector3(x, 0.0f, z), column, row);
        return column;
    }
    static float rowOf(float z)
    {
        float column = 0, row = 0;
        project(QXVector3(0.0f, 0.0f, z), column, row);
        return row;
    }
    // Checks the drawn flower against a top edge moved by (dx, dz): rows
    // between the foot and the top are centred on the line from the foot's
    // middle to the moved top's middle.
    void expectTopMovedBy(float dx, float dz, const char* what)
    {
        const std::vector<float> centres = rowCentres(shot);
        const float top = mView.size + dz;
        const float footRow = rowOf(mView.foot.z), topRow = rowOf(mView.foot.z + top);
        int rows = 0;
        bool ok = true;
        for (int y = 0; y < kTargetSize; ++y) {
            const float yc = static_cast<float>(y) + 0.5f;
            // Rows wholly inside the quad, one pixel clear of its edges.
            if (yc > footRow - 1.0f || yc < topRow + 1.0f)
                continue;
            const float f = (footRow - yc) / (footRow - topRow);
            const float expected = columnOf(mView.foot.x + f * dx, mView.foot.z + f * top);
            const float got = centres[static_cast<std::size_t>(y)];
            ++rows;
            if (std::abs(got - expected) > 0.75f) {
                ADD_FAILURE() << what << ": row " << y << " centred at " << got << ", expected " << expected;
                ok = false;
            }
        }
        EXPECT_GE(rows, 8) << what;
        // Nothing drawn above the moved top.
        const int above = static_cast<int>(topRow) - 2;
        if (above >= 0) {
            EXPECT_LT(centres[static_cast<std::size_t>(above)], 0.0f) << what << ": drawn above the top";
        }
        if (!ok)
            dump(std::string("flower_") + what);
    }

    std::unique_ptr<QXFlower> flower;
    FlowerView mView{};
};

TEST_F(FlowerPixelTest, TopsSwayWithTheRunningTime)
{
    place(FlowerView{QXVector3(0.0f, 0.0f, 0.0f), 40.0f, 80.0f, 0.0f});
    // Sway: the tops move along their half-width / 8 (2.5 units) times
    // sin of the running time in seconds.
    // Whole turns of 2 pi seconds past the clock, then the phases of a turn.
    const int turns = static_cast<int>(std::ceil(QXScheduler::instance()->getRunningTime() / (2000.0f * kPi))) + 1;
    const struct {
        float phase;  // of pi
        const char* what;
    } frames[] = {{0.5f, "sway right"}, {1.0f, "sway at rest"}, {1.5f, "sway left"}, {2.5f, "sway right again"}};
    std::vector<std::vector<float>> shots;
    for (const auto& f : frames) {
        const int ms = static_cast<int>(std::ceil((static_cast<float>(turns) * 2.0f + f.phase) * kPi * 1000.0f));
        frameAt(ms);
        expectTopMovedBy(2.5f * std::sin(static_cast<float>(ms) / 1000.0f), 0.0f, f.what);
        shots.push_back(rowCentres(shot));
    }
    // Frames apart in time differ at the top and agree at the foot.
    const int topRow = static_cast<int>(rowOf(36.0f)), footRow = static_cast<int>(rowOf(2.0f));
    EXPECT_GT(shots[0][static_cast<std::size_t>(topRow)] - shots[2][static_cast<std::size_t>(topRow)], 2.0f);
    EXPECT_NEAR(shots[0][static_cast<std::size_t>(footRow)], shots[2][static_cast<std::size_t>(footRow)], 0.5f);
}

TEST_F(FlowerPixelTest, PushedAsideAndBackOverOneAndAHalfSeconds)
{
    // The camera's centre (the player) stands just left of the foot, so the
    // flower is pushed along +x; the view is wide enough for the whole swing.
    place(FlowerView{QXVector3(0.0f, 0.0f, 0.0f), 40.0f, 180.0f, -1.0f});
    QXRenderer::sOpenFeedback = true;
    QXRenderer::sFeedbackNewWind = true;
    const int touch = static_cast<int>(QXScheduler::instance()->getRunningTime()) + 1000;
    frameAt(touch);
    ASSERT_EQ(flower->items()[0].touchTime, touch) << "touched by the first near draw";
    // After the touch: the sine rule, amplitude 50, 25 and 12.5 in the three
    // half-seconds, with the sway on top; at rest again after 1500 ms.
    const int offsets[] = {100, 250, 400, 600, 750, 900, 1100, 1250, 1400, 1500};
    for (int dt : offsets) {
        frameAt(touch + dt);
        const float sway = 2.5f * std::sin(static_cast<float>(touch + dt) / 1000.0f);
        float qx = 0, qz = 0;
        if (dt < 1500) {
            const float amplitude = dt <= 500 ? 50.0f : (dt <= 1000 ? 25.0f : 12.5f);
            const float l = std::sin(static_cast<float>(dt) * kPi / 500.0f) * amplitude;
            const float len = std::sqrt(l * l + 40.0f * 40.0f);
            qx = l / len * 40.0f;
            qz = 40.0f * 40.0f / len - 40.0f;
            EXPECT_NEAR(flower->feedbacks()[4], qx, 1e-3) << dt;
            EXPECT_NEAR(flower->feedbacks()[6], qz, 1e-3) << dt;
        } else {
            EXPECT_EQ(flower->feedbacks()[4], 0.0f) << "at rest at 1500 ms";
        }
        const std::string what = "push " + std::to_string(dt) + " ms";
        expectTopMovedBy(sway + qx, qz, what.c_str());
    }
}

// A flower belongs to its terrain's list, not to the layer that shows it:
// disposing the layer only takes the flower out, and once a scene shows it
// again it draws as before, texture and all.
TEST_F(FlowerPixelTest, DisposedWithItsLayerItStillDraws)
{
    place(FlowerView{QXVector3(0.0f, 0.0f, 0.0f), 40.0f, 80.0f, 0.0f});
    QXSprite layer;
    root->addChild(&layer);
    layer.addChild(flower.get());
    layer.dispose();
    EXPECT_EQ(flower->getParent(), nullptr) << "the disposed layer lets the flower go";
    EXPECT_NE(flower->getTexture(), nullptr) << "and the flower keeps its texture";
    root->removeChild(&layer);
    root->addChild(flower.get());
    const int ms = static_cast<int>(QXScheduler::instance()->getRunningTime()) + 100;
    frameAt(ms);
    expectTopMovedBy(2.5f * std::sin(static_cast<float>(ms) / 1000.0f), 0.0f, "shown again after its layer's dispose");
}

}  // namespace
