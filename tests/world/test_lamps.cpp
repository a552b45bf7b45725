#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/QXWeakRef.h"
#include "display/QXSprite.h"
#include "model/QXObj3D.h"
#include "render/QXBitmapData.h"
#include "tests/support/CostAtScale.h"
#include "tests/support/PeakLiveBytes.h"
#include "tests/support/TestModules.h"
#include "world/QXLamp.h"
#include "world/QXLampBake.h"
#include "world/QXLampCells.h"
#include "world/QXSceneObj.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXWater.h"
#include "world/WorldModule.h"

namespace {

class LampTest : public ::testing::Test {
protected:
    LampTest() { registerWorldModule(testModules()); }
};

// An entity stand-in that records the switches a scene object pushes.
class SwitchProbe : public QXObj3D, public QXSceneEntitySwitches {
public:
    void setLighting(bool on) override { lighting = on; }
    void setCameraLamp(bool on) override { cameraLamp = on; }
    void setShowShadow(bool on) override { showShadow = on; }
    void setReceiveShadow(bool on) override { receiveShadow = on; }
    void setSpecular(bool on) override { specular = on; }
    void setReflection(bool on) override { reflection = on; }
    void setSkin(int id, const std::string& material) override { skin = material; }
    void setUVtransform(const std::string& values) override { uv = values; }
    bool lighting = true, cameraLamp = true, showShadow = false, receiveShadow = false, specular = false,
         reflection = false;
    std::string skin, uv;
};

TEST_F(LampTest, OneLampFollowsTheFalloffAndFacingRule)
{
    QXLamp lamp;
    lamp.position.setVal(10.0f, 20.0f, 30.0f);
    lamp.color = QXColor{1.0f, 0.5f, 0.25f, 1.0f};
    lamp.range = 40;
    lamp.strength = 2.0f;
    const QXVector3 up(0.0f, 0.0f, 1.0f);
    struct Case {
        QXVector3 p;
        QXVector3 n;
        float f;
        const char* what;
    };
    const Case cases[] = {
        {QXVector3(10, 20, 10), up, (1.0f - 20.0f / 40.0f) * 1.0f * 2.0f, "straight below, facing it"},
        {QXVector3(10, 20, -10), up, 0.0f, "exactly at range"},
        {QXVector3(10, 20, 40), up, 0.0f, "facing away"},
        {QXVector3(10, 20, 30), up, 0.0f, "on the lamp"},
        // 45 degrees: N.L = cos 45.
        {QXVector3(30, 20, 10), up, (1.0f - std::sqrt(800.0f) / 40.0f) * std::sqrt(0.5f) * 2.0f, "slanted"},
    };
    for (const Case& c : cases) {
        float rgb[3] = {0.1f, 0.1f, 0.1f};
        lamp.addLight(c.p, c.n, rgb);
        EXPECT_NEAR(rgb[0], 0.1f + c.f, 1e-5) << c.what;
        EXPECT_NEAR(rgb[1], 0.1f + 0.5f * c.f, 1e-5) << c.what;
        EXPECT_NEAR(rgb[2], 0.1f + 0.25f * c.f, 1e-5) << c.what;
    }
    lamp.range = 0;
    float rgb[3] = {0, 0, 0};
    lamp.addLight(QXVector3(10, 20, 29), up, rgb);
    EXPECT_EQ(rgb[0], 0.0f) << "range 0 reaches nothing";
}

TEST_F(LampTest, MarkerAlphaAndOwnership)
{
    struct Case {
        float strength, alpha;
    };
    for (Case c : {Case{50.0f, 0.8f}, Case{80.0f, 0.8f}, Case{0.0f, 0.3f}, Case{10.0f, 0.5f}}) {
        QXLamp lamp;
        lamp.strength = c.strength;
        EXPECT_FLOAT_EQ(lamp.markerAlpha(), c.alpha) << c.strength;
    }
    QXSprite layer;
    QXWeakRef<QXObj3D> marker;
    {
        QXLamp lamp;
        QXObj3D* m = QXObj3D::createObj();
        marker = m;
        lamp.obj = m;
        lamp.strength = 50.0f;
        lamp.range = 100;
        lamp.update();
        EXPECT_EQ(m->alpha, 1.0f) << "update waits for the scene";
        lamp.initWithScene(&layer, &layer, true);
        EXPECT_EQ(layer.numChildren(), 1);
        EXPECT_FLOAT_EQ(m->alpha, 0.8f);
        EXPECT_FALSE(m->visible);
        lamp.position.setVal(1.0f, 2.0f, 3.0f);
        lamp.update();
        EXPECT_EQ(m->getPositionZ(), 3.0f);
        EXPECT_EQ(m->getScaleZ(), 2.0f);
    }
    EXPECT_EQ(marker.get(), nullptr) << "the lamp deletes its marker";
    EXPECT_EQ(layer.numChildren(), 0);
    // A marker deleted before its lamp is not deleted again.
    QXLamp lamp;
    QXObj3D* m = QXObj3D::createObj();
    lamp.obj = m;
    delete m;
    EXPECT_EQ(lamp.obj.get(), nullptr);
}

TEST_F(LampTest, SelfGlowObjectsStayUnlit)
{
    QXSprite scene;
    QXLamp near;
    near.position.setVal(0, 0, 0);
    near.range = 100;
    const std::vector<QXLamp*> lamps = {&near};
    struct Case {
        int type;
        bool openBake;
        bool lit;
        bool touchable;
    };
    const Case cases[] = {
        {QXSceneObj::OBJ_NORMAL, true, true, false},
        {QXSceneObj::OBJ_SELFGLOW, true, false, false},
        {QXSceneObj::OBJ_WALL, true, true, true},
        {QXSceneObj::OBJ_TRANSPARENT, false, true, true},
    };
    for (const Case& c : cases) {
        QXSceneObj record;
        record.type = c.type;
        record.openBake = c.openBake;
        auto* entity = new SwitchProbe();
        record.obj = entity;
        record.texture = "stone";
        record.initWithScene(&scene, nullptr, false);
        record.update();
        EXPECT_EQ(entity->lighting, c.lit) << c.type;
        EXPECT_EQ(entity->cameraLamp, c.lit) << c.type;
        EXPECT_EQ(entity->touchable, c.touchable) << c.type;
        EXPECT_EQ(entity->getIntData("type"), c.type);
        EXPECT_EQ(entity->skin, "stone");
        record.selectLamps(lamps, QXVector3(10, 0, 0), 5.0f);
        EXPECT_EQ(record.mLamps.size(), (c.type != QXSceneObj::OBJ_SELFGLOW && c.openBake) ? 1u : 0u) << c.type;
    }
    QXSceneObj floor;
    floor.name = "yard.floor";
    EXPECT_TRUE(floor.isFloor());
    floor.name = "xfloor_1";
    EXPECT_FALSE(floor.isFloor());
}

TEST_F(LampTest, TerrainShapesAndCellsTakeLampLight)
{
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    ASSERT_TRUE(t->initWithSize(2, 2, 8, 8, 2, true));
    t->setOrigin(1000.0f, 0.0f);
    for (QXTerrainChunk* chunk : t->mChunks)
        t->addChunk(chunk);
    QXLamp lamp;
    // World position: over terrain vertex (2, 3), 10 units up.
    lamp.position.setVal(1016.0f, 24.0f, 10.0f);
    lamp.range = 40;
    const std::vector<QXLamp*> lamps = {&lamp};
    QXLampBake::bakeTerrainVertices(t.get(), lamps);
    const int W = t->gridWidth();
    EXPECT_FLOAT_EQ(t->mLampLights[static_cast<std::size_t>(2 + 3 * W)].r, 0.75f);
    EXPECT_EQ(t->mLampLights[static_cast<std::size_t>(16 + 16 * W)].r, 0.0f);
    EXPECT_GT(t->mLampLights[0].r, 0.0f) << "terrain (0, 0) lies 30.5 units from the lamp";
    EXPECT_FLOAT_EQ(t->getChunk(0)->getVertices()[static_cast<std::size_t>(2 + 3 * 9) * 17 + 12], 0.75f);

    QXWater water;
    water.mHeight = 0.0f;
    water.addCell(t.get(), 0, -1, -1);
    QXLampBake::bakeShapeVertices(t.get(), &water, lamps);
    // Corner a at terrain (0, 0), world (1000, 0): 16, 24, 10 away.
    const float d = std::sqrt(16.0f * 16 + 24 * 24 + 100);
    EXPECT_NEAR(water.getVertices()[3], (1.0f - d / 40.0f) * 10.0f / d, 1e-5);

    QXLamp second;
    second.position = lamp.position;
    second.range = lamp.range;
    QXLampBake::bakeLampCells(t.get(), 0, {&lamp, &second}, 128, 128, 64);
    ASSERT_EQ(t->mLampCells.size(), 4);
    ASSERT_NE(t->mLampCells.at(0), nullptr);
    // Cell (0, 0) at terrain (0, 0): two lamps add up.
    EXPECT_NEAR(t->mLampCells.at(0)->r, 2.0f * (1.0f - d / 40.0f), 1e-5);
    EXPECT_EQ(t->mLampCells.at(3), nullptr) << "no lamp reaches it";

    // A lamp that reaches a cell gives it a colour even when it adds no
    // light: a black lamp, a lamp of strength 0. Cells 1, 2 and 3 lie at
    // terrain (64, 0), (0, 64) and (64, 64).
    QXLamp black;
    black.position.setVal(1064.0f, 64.0f, 0.0f);
    black.color = QXColor{0.0f, 0.0f, 0.0f, 1.0f};
    QXLamp weak;
    weak.position.setVal(1064.0f, 0.0f, 0.0f);
    weak.strength = 0.0f;
    struct Case {
        int chunk;
        QXLamp* lamp;
        bool made;
    };
    const Case cases[] = {{3, &black, true}, {1, &weak, true}, {2, &lamp, false}};
    for (const Case& c : cases) {
        QXLampBake::bakeLampCells(t.get(), c.chunk, {c.lamp}, 128, 128, 64);
        const QXColor* cell = t->mLampCells.at(c.chunk);
        ASSERT_EQ(cell != nullptr, c.made) << "chunk " << c.chunk;
        if (cell) {
            EXPECT_EQ(cell->r, 0.0f);
            EXPECT_EQ(cell->b, 0.0f);
            EXPECT_EQ(cell->a, 1.0f);
        }
    }
}

// A scene's lamp cells hold colours only over what its lamps reach, within
// a bound: a wide scene of 4096 x 2048 cells under one small lamp held a
// pointer a cell (64 MB), and a lamp reaching all of them a block a cell
// besides (320 MB in all). The cells the lamps visit are bounded too,
// counted before any is baked: thousands of lamps over a wide list took
// minutes in the block reader. Past a bound the scene goes without cells,
// with one line.
TEST_F(LampTest, LampCellsHoldWhatTheLampsReachWithinABound)
{
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    // One chunk of one cell over the whole list of 4096 x 2048 cells of 8.
    ASSERT_TRUE(t->initWithSize(1, 1, 1, 32768, 1, true));
    struct Case {
        int lamps;
        float range;
        int64_t cell;  // a slot under the lamps
        bool lit;
        std::size_t maxBytes;
        const char* line;
    };
    const Case cases[] = {
        {1, 40.0f, 125 * 4096 + 125, true, 64 << 10, ""},
        {1, 800.0f, 150 * 4096 + 160, true, 4 << 20, ""},
        {1, 1.0e6f, 5 * 4096 + 5, false, 64 << 10, "SCENE_ERROR: the lamps reach 8388608 lamp cells"},
        {3000, 300.0f, 125 * 4096 + 125, false, 256 << 10, "SCENE_ERROR: the lamps visit 18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lamps * c.range);
        t->mLampCells.clear();
        std::vector<QXLamp> lamps(static_cast<std::size_t>(c.lamps));
        std::vector<QXLamp*> list;
        for (QXLamp& lamp : lamps) {
            lamp.position.setVal(1000.0f, 1000.0f, 10.0f);
            lamp.range = c.range;
            list.push_back(&lamp);
        }
        PeakLiveBytes::reset();
        testing::internal::CaptureStdout();
        QXLampBake::bakeLampCells(t.get(), 0, list, 32768, 16384, 8);
        const std::string out = testing::internal::GetCapturedStdout();
        if (PeakLiveBytes::measured()) {
            EXPECT_LT(PeakLiveBytes::get(), c.maxBytes);
        }
        EXPECT_EQ(t->mLampCells.at(c.cell) != nullptr, c.lit);
        if (*c.line) {
            EXPECT_EQ(out.rfind(c.line, 0), 0u) << out;
        } else {
            EXPECT_EQ(out, "");
        }
        EXPECT_LE(t->mLampCells.heldBytes(), QXLampCells::kMaxBytes);
    }
    t->mLampCells.clear();
    EXPECT_EQ(t->mLampCells.heldBytes(), 0);
}

// Every terrain's cells together, cached terrains of scenes long gone too,
// stay within the session's bound; a terrain's end gives its share back.
TEST_F(LampTest, LampCellsOfEveryTerrainShareOneBound)
{
    const int64_t before = QXLampCells::sessionBytes();
    const int64_t side = 2048;  // 64 MB of colours, the most one list holds
    std::vector<std::unique_ptr<QXLampCells>> lists;
    int64_t held = 0;
    while (held + QXLampCells::kMaxBytes <= QXLampCells::kMaxSessionBytes - before) {
        lists.push_back(std::make_unique<QXLampCells>());
        lists.back()->assign(side, side);
        ASSERT_TRUE(lists.back()->cover(0, 0, side - 1, side - 1, QXLampCells::kMaxBytes));
        held += lists.back()->heldBytes();
    }
    EXPECT_EQ(QXLampCells::sessionBytes(), before + held);
    QXLampCells one;
    one.assign(side, side);
    EXPECT_FALSE(one.cover(0, 0, side - 1, side - 1, QXLampCells::kMaxBytes)) << "past the session's bound";
    EXPECT_EQ(one.heldBytes(), 0);
    lists.pop_back();
    EXPECT_TRUE(one.cover(0, 0, side - 1, side - 1, QXLampCells::kMaxBytes)) << "a list's end gave room back";
    const float rgb[3] = {0.5f, 0.25f, 0.0f};
    one.add(side - 1, 3, rgb);
    ASSERT_NE(one.at(3 * side + side - 1), nullptr);
    EXPECT_EQ(one.at(3 * side + side - 1)->g, 0.25f);
    EXPECT_EQ(one.at(3 * side + side - 2), nullptr) << "unlit";
    lists.clear();
    one.clear();
    EXPECT_EQ(QXLampCells::sessionBytes(), before);
}

// A lamp with a number that is not finite (a script can set any) lights
// nothing: the terrain's vertices, a water's vertices and the lamp cells it
// would reach keep finite colours, the light of the other lamps.
TEST_F(LampTest, LampsWithNumbersThatAreNotFiniteLightNothing)
{
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    ASSERT_TRUE(t->initWithSize(2, 2, 8, 8, 2, true));
    for (QXTerrainChunk* chunk : t->mChunks)
        t->addChunk(chunk);
    QXWater water;
    water.addCell(t.get(), 0, -1, -1);
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char* what;
        void (*spoil)(QXLamp&, float);
        float value;
    };
    const Case cases[] = {
        {"position x nan", [](QXLamp& l, float v) { l.position.x = v; }, nan},
        {"position z inf", [](QXLamp& l, float v) { l.position.z = v; }, inf},
        {"strength nan", [](QXLamp& l, float v) { l.strength = v; }, nan},
        {"strength -inf", [](QXLamp& l, float v) { l.strength = v; }, -inf},
        {"colour green nan", [](QXLamp& l, float v) { l.color.g = v; }, nan},
    };
    auto finite = [](const QXColor& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QXLamp spoilt;
        spoilt.position.setVal(16.0f, 16.0f, 4.0f);
        spoilt.range = 40;
        c.spoil(spoilt, c.value);
        const std::vector<QXLamp*> lamps = {&spoilt};
        QXLampBake::bakeTerrainVertices(t.get(), lamps);
        for (const QXColor& light : t->mLampLights) {
            ASSERT_TRUE(finite(light));
            ASSERT_EQ(light.r + light.g + light.b, 0.0f);
        }
        const float* v = t->getChunk(0)->getVertices().data();
        ASSERT_TRUE(std::isfinite(v[12]) && std::isfinite(v[13]) && std::isfinite(v[14]));
        QXLampBake::bakeShapeVertices(t.get(), &water, lamps);
        for (int i = 3; i < 6; ++i)
            ASSERT_EQ(water.getVertices()[i], 0.0f);
        t->mLampCells.clear();
        QXLampBake::bakeLampCells(t.get(), 0, lamps, 16, 16, 8);
        for (int64_t i = 0; i < t->mLampCells.size(); ++i)
            ASSERT_TRUE(!t->mLampCells.at(i) || finite(*t->mLampCells.at(i)));
    }
}

TEST_F(LampTest, TerrainShadowFromAnImage)
{
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    ASSERT_TRUE(t->initWithSize(1, 1, 8, 8, 1, true));
    QXBitmapData clear(9, 9);
    ASSERT_TRUE(QXLampBake::genTerrainShadow(t.get(), clear));
    for (uint32_t w : t->mAlphaData)
        EXPECT_EQ(w >> 24, 255u);
    QXBitmapData opaque(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            opaque.setPixel(x, y, 0xFF000000u);
    ASSERT_TRUE(QXLampBake::genTerrainShadow(t.get(), opaque));
    const int W = t->gridWidth();
    EXPECT_EQ(t->mAlphaData[static_cast<std::size_t>(4 + 4 * W)] >> 24, 100u);
    EXPECT_EQ(t->mAlphaData[static_cast<std::size_t>(4)] >> 24, 100u) << "edge";
    EXPECT_EQ(t->mAlphaData[0] >> 24, 128u) << "corner";
    EXPECT_EQ(t->mAlphaData[0] & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_FALSE(QXLampBake::genTerrainShadow(t.get(), QXBitmapData()));
}

// Each of a scene's many lamps lights a small part of its terrain: the same
// lamps cost about the same to bake, on its vertices and on its lamp cells,
// over a terrain four times as large.
TEST_F(LampTest, ABakeOfTheSameLampsCostsTheSameOnALargerTerrain)
{
    std::vector<std::unique_ptr<QXLamp>> owned;
    std::vector<QXLamp*> lamps;
    for (int i = 0; i < 1024; ++i) {
        owned.push_back(std::make_unique<QXLamp>());
        owned.back()->position.setVal(4.0f + static_cast<float>(i % 32) * 15.0f,
                                      4.0f + static_cast<float>(i / 32) * 15.0f, 1.0f);
        owned.back()->range = 10;
        lamps.push_back(owned.back().get());
    }
    // One chunk of 64 x 64 cells of 8 units, and 2 x 2 of them. The chunks'
    // geometry is refreshed whole on both, a cost of the terrain's size, not
    // of its lamps: the lamps' work outweighs it here.
    std::unique_ptr<QXTerrain> small(QXTerrain::createObj());
    std::unique_ptr<QXTerrain> large(QXTerrain::createObj());
    ASSERT_TRUE(small->initWithSize(1, 1, 64, 8, 1, true));
    ASSERT_TRUE(large->initWithSize(2, 2, 64, 8, 1, true));
    auto forms = [&lamps](QXTerrain* t) {
        const int extent = t->getCol() * t->getTile() * t->getTileSize();
        return std::vector<costatscale::Form>{{"vertices", [t, &lamps] { QXLampBake::bakeTerrainVertices(t, lamps); }},
                                              {"lamp cells", [t, &lamps, extent] {
                                                   for (int k = 0; k < t->chunkCount(); ++k)
                                                       QXLampBake::bakeLampCells(t, k, lamps, extent, extent, 8);
                                               }}};
    };
    costatscale::expectFlat(forms(small.get()), forms(large.get()));
    // The lamps lit what they reach on both: the vertex under the first lamp
    // (4, 4) is (0.5, 0.5) of a cell away, and the last lamp's cells.
    for (QXTerrain* t : {small.get(), large.get()}) {
        EXPECT_GT(t->mLampLights[0].r, 0.0f);
        const int W = t->gridWidth();
        const std::size_t under = static_cast<std::size_t>(59 + 59 * W);  // (4 + 31 x 15) / 8 = 58.6
        EXPECT_GT(t->mLampLights[under].r, 0.0f);
        EXPECT_EQ(t->mLampLights[static_cast<std::size_t>(W - 1)].r, 0.0f) << "no lamp reaches the far corner";
    }
}

}  // namespace
