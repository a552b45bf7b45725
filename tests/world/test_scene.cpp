// The scene object: the empty scene, loading a scene document with its map
// and terrain blocks from local files, and who deletes the terrain and map.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/QXByteArray.h"
#include "core/QXDisposePool.h"
#include "core/QXEvent.h"
#include "core/QXWeakRef.h"
#include "core/QXXMLTree.h"
#include "display/QXStage.h"
#include "render/QXCamera.h"
#include "render/QXRenderContext.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/world/SceneTestSupport.h"
#include "tests/world/WeatherTestSupport.h"
#include "world/QXAStar.h"
#include "world/QXFlower.h"
#include "world/QXLamp.h"
#include "world/QXOctree.h"
#include "world/QXSceneObj.h"
#include "world/QXScenePath.h"
#include "world/QXSceneSave.h"
#include "world/QXSceneTree.h"
#include "world/QXSceneWeather.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainObj.h"
#include "world/QXWater.h"

namespace {

using scene_test::Counter;
using scene_test::SceneEngine;

void expectVector(const QXVector3& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

class SceneTest : public ::testing::Test {
protected:
    SceneEngine engine;
};

TEST_F(SceneTest, EmptySceneOfFourByThreeChunks)
{
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    Counter inited;
    scene->addEventListener(QXObjEvent::OBJ_INITED, inited.fn());
    engine.frame();
    scene->initWithEmpty(4, 3, 8, 32, 32);
    EXPECT_EQ(scene->getSceneWidth(), 1024);
    EXPECT_EQ(scene->getSceneHeight(), 768);
    for (QXOctree* tree : {scene->getOctreeTr(), scene->getOctree()}) {
        ASSERT_NE(tree, nullptr);
        expectVector(tree->getCenter(), 512, 384, 0);
        expectVector(tree->getChildOffset(), 256, 192, 256);
    }
    expectVector(scene->getSceneTree()->getCenter(), 512, 384, 0);
    QXTerrain* terrain = scene->getTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->chunkCount(), 12);
    // Outside the editor the chunks are culled by the terrain octree: 12
    // children split it into octants, but every chunk is below it.
    int placed = 0;
    for (QXTerrainChunk* chunk : terrain->mChunks) {
        for (QXDisplayContainer* p = chunk->getParent(); p; p = p->getParent())
            if (p == scene->getOctreeTr()) {
                ++placed;
                break;
            }
    }
    EXPECT_EQ(placed, 12);
    QXMap* map = scene->getMap();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->getAStar(), nullptr);
    EXPECT_EQ(map->getAStar()->getTileSizeX(), 32);
    EXPECT_EQ(map->getAStar()->getTileXNum(), 32);
    EXPECT_EQ(map->getAStar()->getTileYNum(), 24);
    EXPECT_EQ(inited.calls, 1);
    EXPECT_TRUE(scene->isInited());
    EXPECT_EQ(scene->getTerrainLayer(), nullptr);
    EXPECT_NE(scene->getWaterLayer(), nullptr);
}

// The weather's ground query is in world coordinates: a scene placed away
// from the origin answers with its terrain's height under that world point.
TEST_F(SceneTest, WeatherGroundHeightFollowsTheScenePosition)
{
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->setPosition(1000.0f, 500.0f, 0.0f);
    scene->initWithEmpty(2, 2, 8, 32, 32);
    QXTerrain* terrain = scene->getTerrain();
    ASSERT_NE(terrain, nullptr);
    for (float& h : terrain->mHeightVals)
        h = 7.0f;
    scene->genTerrainHeight();
    const auto& ground = scene->getWeatherSet().getContext().groundHeight;
    ASSERT_TRUE(static_cast<bool>(ground));
    EXPECT_FLOAT_EQ(ground(1000.0f + 40.0f, 500.0f + 40.0f), 7.0f);
    EXPECT_FLOAT_EQ(ground(40.0f, 40.0f), 0.0f) << "outside the placed terrain";
}

TEST_F(SceneTest, EmptySceneSizesThatCannotBeBuiltChangeNothing)
{
    struct Case {
        int col, row, tile, tileSize, mapTile;
    };
    const Case cases[] = {
        {0, 3, 8, 32, 32},        {4, -1, 8, 32, 32},   {4, 3, 0, 32, 32},     {4, 3, 255, 32, 32},
        {4, 3, 8, 0, 32},         {4, 3, 8, 32, 0},     {4096, 4096, 8, 1, 1}, {60000, 1, 1, 60000, 60000},
        {2, 2, 8, 2147483647, 1}, {16, 16, 254, 1, 32},  // within the grid bound; its chunks would take 1.9 GB
    };
    for (const Case& c : cases) {
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        Counter inited;
        scene->addEventListener(QXObjEvent::OBJ_INITED, inited.fn());
        engine.frame();
        scene->initWithEmpty(c.col, c.row, c.tile, c.tileSize, c.mapTile);
        EXPECT_EQ(scene->getTerrain(), nullptr) << c.col << " " << c.tile << " " << c.tileSize;
        EXPECT_EQ(scene->getMap(), nullptr);
        EXPECT_EQ(scene->getSceneWidth(), 0);
        EXPECT_EQ(inited.calls, 0);
    }
}

TEST_F(SceneTest, TerrainAndMapOfAnEmptySceneAreDeletedWithItOrWhenReplaced)
{
    auto* scene = QXScene::createObj();
    scene->initWithEmpty(2, 2, 8, 16, 16);
    QXWeakRef<QXTerrain> first(scene->getTerrain());
    QXWeakRef<QXMap> firstMap(scene->getMap());
    EXPECT_TRUE(scene->ownsTerrain());
    scene->initWithEmpty(3, 1, 4, 16, 16);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(firstMap.get(), nullptr);
    QXWeakRef<QXTerrain> second(scene->getTerrain());
    QXWeakRef<QXMap> secondMap(scene->getMap());
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(second->chunkCount(), 3);
    delete scene;
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(secondMap.get(), nullptr);
}

// Making a scene empty again starts it from the default weather, even when
// another weather is current and the old weather 0 was changed: the old
// weathers stay listed, the new default one is current and is pushed.
TEST_F(SceneTest, EmptySceneMakesAFreshDefaultWeatherCurrent)
{
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->initWithEmpty(2, 2, 8, 16, 16);
    ASSERT_EQ(scene->getWeatherSet().size(), 1);
    QXSceneWeather* oldZero = scene->getCurrWeather();
    ASSERT_NE(oldZero, nullptr);
    oldZero->mSpecularPower = 7;
    QXSceneWeather* storm = scene->addWeather(3);
    ASSERT_NE(storm, nullptr);
    storm->mSpecularPower = 41;
    ASSERT_EQ(scene->setCurrWeather(3), storm);

    scene->initWithEmpty(3, 1, 8, 16, 16);
    QXSceneWeather* current = scene->getCurrWeather();
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, storm);
    EXPECT_NE(current, oldZero);
    EXPECT_EQ(current->mID, 0);
    EXPECT_EQ(current->mSpecularPower, 100);
    EXPECT_EQ(scene->getWeatherSet().size(), 3);
    EXPECT_EQ(scene->getWeatherSet().at(2), current) << "appended after the old weathers";
    EXPECT_EQ(QXRenderContext::sSpecularColor.w, 100.0f);
}

}  // namespace

namespace {

// A scene folder "s1" with its document, its map and four terrain blocks
// (2 x 2 chunks of 8 x 8 cells of 32 units, one chunk a block), written by
// the map and terrain writers. The document's own text is given.
struct SceneFixture {
    explicit SceneFixture(const std::string& documentText, bool withWater = false, int col = 2, int row = 2)
        : root("scene-fixtures")
    {
        folder = root.folder() + "s1/";
        std::unique_ptr<QXTerrain> terrain(QXTerrain::createObj());
        EXPECT_TRUE(terrain->initWithSize(col, row, 8, 32, 1, true));
        for (std::size_t i = 0; i < terrain->mHeightVals.size(); ++i)
            terrain->mHeightVals[i] = terrain->mGroundVals[i] = static_cast<float>(i % 13);
        terrain->mTextures = {"grass.png"};
        terrain->getChunk(1)->mTextureFiles = {"grass.png"};
        if (withWater) {
            terrain->mTextures.push_back("water.png");
            QXWater* water = QXWater::createObj();
            water->setTexture("water.png");
            water->mHeight = 10.0f;
            water->mChunkIndex = 0;
            water->addCell(terrain.get(), 0, -1, -1);
            terrain->addWater(water);
        }
        EXPECT_TRUE(writeFile(folder + "scene.xml", documentText));
        EXPECT_TRUE(QXTerrainObj::saveBlocks(terrain.get(), folder));
        QXMap map;
        EXPECT_TRUE(map.initWithEmpty(512, 512, 32, 32));
        QXByteArray bytes;
        EXPECT_TRUE(map.writeByteArray(bytes));
        EXPECT_TRUE(
            writeFile(folder + "scene.map", std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.getPosition())));
    }
    ~SceneFixture() { QXTerrain::releaseTerrain(url()); }
    std::string url() const { return folder + "scene.xml"; }

    TempFolder root;
    std::string folder;
};

const char* const kDocument = R"(<scene version="1.0">
  <terrain col="2" row="2" tile="8" tileSize="32" exportSize="1" uvTile="0"><texture>grass.png</texture></terrain>
  <map>scene.map</map>
  <sceneWidth>512</sceneWidth>
  <sceneHeight>512</sceneHeight>
  <lamp><file>lamp.mesh</file><name>torch</name><color>16711680</color><position>10,20,5</position>
    <range>80</range><strength>1.5</strength></lamp>
  <sceneObj><file>../../../tree.mesh</file><name>floor_stone</name><texture>stone</texture><uvtrans>0,0,1,1</uvtrans>
    <type>2</type><specular>2</specular><position>1,2,3</position><rotate>0,0,90</rotate><scale>2,2,2</scale>
    <color>0.5,0.25,1</color><showShadow>1</showShadow><receiveShadow>1</receiveShadow>
    <openReflection>0</openReflection><openBake>1</openBake></sceneObj>
</scene>
)";

// A scene file of a few bytes whose terrain passes the grid's bound but whose
// chunks would take 1.9 GB: the terrain is refused before anything is sized.
TEST_F(SceneTest, ASceneFileTerrainPastTheMemoryBudgetIsRefusedBeforeAllocating)
{
    TempFolder root("scene-budget");
    const std::string url = root.folder() + "huge.xml";
    ASSERT_TRUE(writeFile(url, std::string(R"(<scene><terrain col="16" row="16" tile="254" tileSize="1" )"
                                           R"(exportSize="16"/></scene>)")));
    auto* scene = QXScene::createObj();
    LargestAllocation::available();
    LargestAllocation::reset();
    testing::internal::CaptureStdout();
    scene->setSceneFile(url);
    for (int i = 0; i < 10; ++i)
        engine.frame();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene->getTerrain(), nullptr);
    EXPECT_NE(out.find("TERRAIN_ERROR: 16 x 16 chunks of 254 cells need "), std::string::npos) << out;
    EXPECT_LT(LargestAllocation::get(), std::size_t(64) << 20);
    QXTerrain::releaseTerrain(url);
    delete scene;
}

TEST_F(SceneTest, SceneFileLoadsItsMapAndTerrainFromLocalFiles)
{
    SceneFixture fixture(kDocument);
    auto* scene = QXScene::createObj();
    Counter inited;
    scene->addEventListener(QXObjEvent::OBJ_INITED, inited.fn());
    engine.frame();
    EXPECT_EQ(scene->setSceneFile(fixture.url()), fixture.url());
    ASSERT_TRUE(engine.pumpUntil([&] { return scene->getScenePercent() == 1.0f && inited.calls > 0; }))
        << scene->getScenePercent();
    EXPECT_EQ(inited.calls, 1);
    EXPECT_EQ(scene->getSceneWidth(), 512);
    ASSERT_NE(scene->getMap(), nullptr);
    EXPECT_EQ(scene->getMapUrl(), fixture.folder + "scene.map");
    QXTerrain* terrain = scene->getTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_FALSE(scene->ownsTerrain());
    EXPECT_EQ(QXTerrain::cachedTerrain(fixture.url()), terrain);
    EXPECT_EQ(terrain->mUVTile, 4);
    EXPECT_FLOAT_EQ(terrain->mHeightVals[20], 20 % 13);
    EXPECT_EQ(terrain->getChunk(1)->mTextureFiles, std::vector<std::string>{"grass.png"});

    ASSERT_EQ(scene->getLampSize(), 1);
    QXLamp* lamp = scene->getLampAt(0);
    EXPECT_EQ(lamp->name, "torch");
    EXPECT_FLOAT_EQ(lamp->color.r, 1.0f);
    EXPECT_FLOAT_EQ(lamp->color.g, 0.0f);
    EXPECT_EQ(lamp->range, 80);
    EXPECT_FLOAT_EQ(lamp->strength, 1.5f);
    ASSERT_EQ(scene->getSceneObjSize(), 1);
    QXSceneObj* floor = scene->getSceneObjAt(0);
    EXPECT_EQ(floor->file, "tree.mesh") << "a path that climbs stays below its root";
    EXPECT_FALSE(floor->specular) << "flags hold only for 1";
    EXPECT_EQ(floor->type, 2);
    EXPECT_FLOAT_EQ(floor->scale.y, 2.0f);
    EXPECT_EQ(floor->obj.get(), nullptr) << "floor records build no entity outside the editor";

    // The cached terrain is taken over by the next scene of that url.
    QXWeakRef<QXTerrain> cached(terrain);
    delete scene;
    ASSERT_NE(cached.get(), nullptr);
    std::unique_ptr<QXScene> again(QXScene::createObj());
    again->setSceneFile(fixture.url());
    ASSERT_TRUE(engine.pumpUntil([&] { return again->isInited(); }));
    EXPECT_EQ(again->getTerrain(), cached.get());
    EXPECT_FLOAT_EQ(again->getScenePercent(), 1.0f);
    for (QXTerrainChunk* chunk : cached->mChunks) {
        QXDisplayContainer* p = chunk->getParent();
        while (p && p != again->getOctreeTr())
            p = p->getParent();
        EXPECT_EQ(p, again->getOctreeTr());
    }
}

// The chunks of every shape sorted into the terrain octree: the tree of the
// first load and of a load of the cached terrain are the same, split into
// nodes (12 chunks are more than one flat node holds).
TEST_F(SceneTest, ACachedTerrainIsSortedIntoTheSameOctreeAsTheFirstLoad)
{
    SceneFixture fixture(
        R"(<scene><terrain col="4" row="3" tile="8" tileSize="32" exportSize="1"><texture>grass.png</texture></terrain>
        <sceneWidth>1024</sceneWidth><sceneHeight>768</sceneHeight></scene>)",
        false, 4, 3);
    std::vector<int> nodeCounts;
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load == 0 ? "read from the blocks" : "taken from the cache");
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->setSceneFile(fixture.url());
        ASSERT_TRUE(engine.pumpUntil([&] { return scene->isInited() && scene->getScenePercent() == 1.0f; }));
        ASSERT_EQ(scene->getTerrain()->mChunks.size(), 12u);
        QXOctree* tree = scene->getOctreeTr();
        expectVector(tree->getChildOffset(), 256, 192, 256);
        EXPECT_TRUE(tree->isSplit());
        for (QXDisplayObject* child : tree->children)
            EXPECT_NE(dynamic_cast<QXOctree*>(child), nullptr) << "a split root holds only nodes";
        nodeCounts.push_back(tree->numChildren());
    }
    EXPECT_EQ(nodeCounts[0], nodeCounts[1]);
}

// The asset dump counts the terrains of the scenes read from files and, asked
// for that kind, names them by their scene's url.
TEST_F(SceneTest, TheAssetDumpCountsAndNamesTheTerrainsOfScenesReadFromFiles)
{
    SceneFixture fixture(kDocument);
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    engine.frame();
    scene->setSceneFile(fixture.url());
    ASSERT_TRUE(engine.pumpUntil([&] { return scene->isInited(); }));
    ASSERT_NE(QXTerrain::cachedTerrain(fixture.url()), nullptr);
    testing::internal::CaptureStdout();
    QXAssets::DUMP();
    const std::string all = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    QXAssets::DUMP("Terrains");
    const std::string terrains = testing::internal::GetCapturedStdout();
    EXPECT_NE(all.find("TerrainObjs\t"), std::string::npos) << all;
    EXPECT_NE(all.find("Terrains\t1\n"), std::string::npos) << all;
    EXPECT_EQ(terrains, "Terrains\t1\n" + fixture.url() + "\n");
}

// The waters of a cached terrain sit in the scene's water layer, but the
// terrain owns them: disposing the scene must leave them to it.
TEST_F(SceneTest, DisposingASceneLeavesTheCachedTerrainItsWaters)
{
    std::string document = kDocument;
    const std::string grass = "<texture>grass.png</texture>";
    document.replace(document.find(grass), grass.size(), grass + "<texture>water.png</texture>");
    SceneFixture fixture(document, true);
    auto* scene = QXScene::createObj();
    scene->setSceneFile(fixture.url());
    ASSERT_TRUE(engine.pumpUntil([&] {
        return scene->isInited() && scene->getTerrain() && !scene->getTerrain()->mWaters.empty() &&
               scene->getTerrain()->mWaters[0]->getParent();
    }));
    QXTerrain* terrain = scene->getTerrain();
    ASSERT_NE(terrain, nullptr);
    ASSERT_FALSE(scene->ownsTerrain());
    ASSERT_EQ(terrain->mWaters.size(), 1u);
    QXWeakRef<QXWater> water(terrain->mWaters[0]);
    ASSERT_NE(water->getParent(), nullptr) << "the water is drawn from the scene's layer";
    QXWeakRef<QXScene> gone(scene);
    scene->dispose();
    QXDisposePool::instance()->deleteCurrent();
    ASSERT_EQ(gone.get(), nullptr);
    ASSERT_NE(water.get(), nullptr);
    EXPECT_EQ(water->getParent(), nullptr);
    EXPECT_EQ(QXTerrain::cachedTerrain(fixture.url()), terrain);
}

TEST_F(SceneTest, SceneFileWithoutSizesTakesThemFromItsTerrain)
{
    SceneFixture fixture(R"(<scene><terrain col="2" row="2" tile="8" tileSize="32" exportSize="1"/></scene>)");
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    Counter inited;
    scene->addEventListener(QXObjEvent::OBJ_INITED, inited.fn());
    engine.frame();
    scene->setSceneFile(fixture.url());
    ASSERT_TRUE(engine.pumpUntil([&] { return inited.calls > 0; }));
    EXPECT_EQ(scene->getMap(), nullptr);
    EXPECT_EQ(scene->getSceneWidth(), 512);
    EXPECT_EQ(scene->getSceneHeight(), 512);
    expectVector(scene->getOctree()->getCenter(), 256, 256, 0);
    expectVector(scene->getOctree()->getChildOffset(), 128, 128, 128);
    // Many objects at one point split the sized octree a bounded number of
    // times instead of recursing without end.
    std::vector<std::unique_ptr<QXObj3D>> objects;
    for (int i = 0; i < 40; ++i) {
        objects.push_back(std::make_unique<QXObj3D>());
        objects.back()->axisBox.setValue(QXVector3(0, 0, 0), QXVector3(1, 1, 1));
        objects.back()->boundBoxStale = true;
        scene->getOctree()->addChild(objects.back().get(), -1);
    }
    EXPECT_TRUE(scene->getOctree()->isSplit());
}

// True when the shape sits somewhere below the container.
bool isBelow(const QXDisplayObject* shape, const QXDisplayContainer* container)
{
    QXDisplayContainer* p = shape->getParent();
    while (p && p != container)
        p = p->getParent();
    return p == container;
}

// A second scene of the same url takes the cached terrain over while the
// first still lives: when the first goes, the terrain's chunks and waters
// stay in the second scene's octree and layer, and it keeps lighting them.
TEST_F(SceneTest, ASceneGoneLeavesItsCachedTerrainToTheSceneThatTookItOver)
{
    std::string document = kDocument;
    const std::string grass = "<texture>grass.png</texture>";
    document.replace(document.find(grass), grass.size(), grass + "<texture>water.png</texture>");
    SceneFixture fixture(document, true);
    auto* first = QXScene::createObj();
    first->setSceneFile(fixture.url());
    ASSERT_TRUE(engine.pumpUntil([&] { return first->isInited() && first->getScenePercent() == 1.0f; }));
    QXTerrain* terrain = first->getTerrain();
    ASSERT_NE(terrain, nullptr);
    ASSERT_EQ(terrain->mWaters.size(), 1u);
    std::unique_ptr<QXScene> second(QXScene::createObj());
    second->setSceneFile(fixture.url());
    ASSERT_TRUE(engine.pumpUntil([&] { return second->isInited(); }));
    ASSERT_EQ(second->getTerrain(), terrain);

    delete first;
    ASSERT_EQ(QXTerrain::cachedTerrain(fixture.url()), terrain);
    for (QXTerrainChunk* chunk : terrain->mChunks)
        EXPECT_TRUE(isBelow(chunk, second->getOctreeTr()));
    EXPECT_EQ(terrain->mWaters[0]->getParent(), second->getWaterLayer());
    EXPECT_EQ(terrain->getScene(), second.get());
}

// A document that builds no terrain adds its records to the scene as it is:
// the terrain the scene has stays, placed where it was. Only a terrain the
// document does build replaces it.
// The lamp cells are sized by the scene's sides, which the document names:
// sides that would ask for a grid of GBs leave the scene without lamp cells
// instead of allocating it.
TEST_F(SceneTest, LampCellsOfHugeDocumentSidesAreNotMade)
{
    struct Case {
        int width, height;
        std::size_t cells;
    };
    const Case cases[] = {
        {512, 256, 8 * 4},
        {256, 2147483647, 0},  // 4 x 33554432 cells
        {2147483647, 2147483647, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->initWithEmpty(2, 2, 8, 16, 16);
        QXXMLTree document;
        document.loadText("<scene><sceneWidth>" + std::to_string(c.width) + "</sceneWidth><sceneHeight>" +
                          std::to_string(c.height) + "</sceneHeight><lamp><range>10</range></lamp></scene>");
        scene->setResUrl("scenes/s1/scene.xml");
        scene->loadXML(&document);
        EXPECT_EQ(scene->getSceneWidth(), c.width);
        ASSERT_NE(scene->getTerrain(), nullptr);
        EXPECT_EQ(scene->getTerrain()->mLampCells.size(), static_cast<int64_t>(c.cells))
            << c.width << " x " << c.height;
        EXPECT_EQ(scene->getLampLight(100.0f, 100.0f), nullptr);
    }
}

// A lamp is a few bytes of a scene file, and every light bake tests each
// one: a scene holds a bounded number, from its file or from addLamp.
TEST_F(SceneTest, AScenesLampsAreBoundedInTheFileAndInAddLamp)
{
    struct Case {
        std::size_t inFile;
        std::size_t kept;
        bool addTakes;
    };
    const Case cases[] = {{QXScene::kMaxLamps - 1, QXScene::kMaxLamps - 1, true},
                          {QXScene::kMaxLamps + 3, QXScene::kMaxLamps, false}};
    for (const Case& c : cases) {
        std::string text = "<scene>";
        for (std::size_t i = 0; i < c.inFile; ++i)
            text += "<lamp><range>1</range></lamp>";
        QXXMLTree document;
        document.loadText(text + "</scene>");
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->initWithEmpty(1, 1, 8, 16, 16);
        scene->loadXML(&document);
        EXPECT_EQ(static_cast<std::size_t>(scene->getLampSize()), c.kept) << c.inFile;
        QXObj3D* marker = QXObj3D::createObj();
        QXLamp* added = scene->addLamp(marker);
        EXPECT_EQ(added != nullptr, c.addTakes) << c.inFile;
        EXPECT_LE(static_cast<std::size_t>(scene->getLampSize()), QXScene::kMaxLamps);
        if (!added)
            delete marker;
    }
}

// A bake's work is what its lamps reach: a few hundred lamps wide enough
// for the whole terrain would light every vertex hundreds of times, and
// genLightBake refuses them whole, keeping the earlier light; as many
// lamps of a usual range are baked.
TEST_F(SceneTest, GenLightBakeRefusesLampsReachingTooMuchInAll)
{
    struct Case {
        int range;
        bool baked;
    };
    for (const Case& c : {Case{20000, false}, Case{10, true}}) {
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->initWithEmpty(4, 4, 64, 32, 32);
        for (int i = 0; i < 300; ++i) {
            QXLamp* lamp = scene->addLamp(QXObj3D::createObj());
            ASSERT_NE(lamp, nullptr);
            lamp->position.setVal(0.0f, 0.0f, 5.0f);
            lamp->range = c.range;
        }
        QXTerrain* terrain = scene->getTerrain();
        ASSERT_NE(terrain, nullptr);
        ASSERT_GT(terrain->mLampLights.size(), 60000u);
        terrain->mLampLights[0].r = 0.25f;
        testing::internal::CaptureStdout();
        scene->genLightBake();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find("SCENE_ERROR: genLightBake") != std::string::npos, !c.baked) << printed;
        EXPECT_EQ(terrain->mLampLights[0].r != 0.25f, c.baked) << c.range;
    }
}

// A scene file of a few bytes whose one chunk of one cell spans 2^30 units
// (2^24 lamp cells a side) over a scene of one lamp cell: the block reader
// and genLightBake bake the one cell the list holds. They walked every cell
// of the chunk's extent, skipping those outside the list one by one: hours.
TEST_F(SceneTest, LampCellsOfAChunkFarLargerThanTheSceneAreBakedWhereTheSceneHasThem)
{
    TempFolder root("scene-lamp-cells");
    {
        // The block the reader bakes the cells under, as the engine writes it.
        std::unique_ptr<QXTerrain> terrain(QXTerrain::createObj());
        ASSERT_TRUE(terrain->initWithSize(1, 1, 1, 1073741824, 1, true));
        ASSERT_TRUE(QXTerrainObj::saveBlocks(terrain.get(), root.folder()));
    }
    const std::string url = root.file("scene.xml");
    ASSERT_TRUE(writeFile(url, std::string(R"(<scene><terrain col="1" row="1" tile="1" tileSize="1073741824" )"
                                           R"(exportSize="1"/><sceneWidth>64</sceneWidth><sceneHeight>64</sceneHeight>)"
                                           R"(<lamp><range>50</range><strength>1</strength></lamp></scene>)")));
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->setSceneFile(url);
    ASSERT_TRUE(engine.pumpUntil([&] { return scene->isInited() && scene->getScenePercent() == 1.0f; }));
    ASSERT_NE(scene->getTerrain(), nullptr);
    ASSERT_EQ(scene->getTerrain()->mLampCells.size(), 1);
    EXPECT_NE(scene->getLampLight(0.0f, 0.0f), nullptr) << "the reader baked the cell under the lamp";
    scene->getTerrain()->mLampCells.darken(0, 0);
    ASSERT_EQ(scene->getLampLight(0.0f, 0.0f), nullptr);
    scene->genLightBake();
    EXPECT_NE(scene->getLampLight(0.0f, 0.0f), nullptr) << "genLightBake baked it again";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 10.0);
    scene.reset();
    QXTerrain::releaseTerrain(url);
}

TEST_F(SceneTest, DocumentWithoutATerrainKeepsTheCurrentOne)
{
    struct Case {
        const char* terrain;
        const char* what;
    };
    const Case cases[] = {
        {"", "no terrain element"},
        {R"(<terrain col="0" row="2" tile="8" tileSize="32"/>)", "a terrain of no columns"},
        {R"(<terrain col="2" row="2" tile="65536" tileSize="65536"/>)", "a terrain too large to place"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->initWithEmpty(2, 2, 8, 16, 16);
        QXWeakRef<QXTerrain> built(scene->getTerrain());
        ASSERT_NE(built.get(), nullptr);
        QXXMLTree document;
        document.loadText(std::string("<scene>") + c.terrain + R"(<weather id="3"/></scene>)");
        scene->setResUrl("scenes/s1/scene.xml");
        scene->loadXML(&document);
        ASSERT_NE(built.get(), nullptr) << c.what;
        EXPECT_EQ(scene->getTerrain(), built.get()) << c.what;
        EXPECT_TRUE(scene->ownsTerrain()) << c.what;
        for (QXTerrainChunk* chunk : built->mChunks)
            EXPECT_TRUE(isBelow(chunk, scene->getOctreeTr())) << c.what;
        EXPECT_NE(scene->getWeather(3), nullptr) << c.what;
        EXPECT_EQ(QXTerrain::cachedTerrain("scenes/s1/scene.xml"), nullptr) << c.what;
    }

    SceneFixture fixture(kDocument);
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->initWithEmpty(3, 1, 8, 16, 16);
    QXWeakRef<QXTerrain> built(scene->getTerrain());
    Counter inited;
    scene->addEventListener(QXObjEvent::OBJ_INITED, inited.fn());
    engine.frame();
    scene->setSceneFile(fixture.url());
    ASSERT_TRUE(engine.pumpUntil([&] { return inited.calls > 0; }));
    EXPECT_EQ(built.get(), nullptr) << "the scene's own terrain is deleted when replaced";
    ASSERT_NE(scene->getTerrain(), nullptr);
    EXPECT_EQ(scene->getTerrain(), QXTerrain::cachedTerrain(fixture.url()));
    EXPECT_EQ(scene->getTerrain()->chunkCount(), 4);
}

}  // namespace

namespace {

// The document with the fixture file's two weathers (a clear day, id 0,
// and a storm, id 1) in front of its lamps.
std::string withWeathers(std::string document)
{
    const std::string file = readFile(std::string(QX_TEST_DATA_DIR) + "/fixtures/weathers.xml");
    const std::size_t from = file.find("<weather "), to = file.rfind("</weather>");
    EXPECT_NE(from, std::string::npos);
    EXPECT_NE(to, std::string::npos);
    if (from == std::string::npos || to == std::string::npos)
        return document;
    document.insert(document.find("<lamp>"), file.substr(from, to + 10 - from) + "\n");
    return document;
}

void expectColour(const QXColor& c, float r, float g, float b)
{
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
}

TEST_F(SceneTest, SceneFileWeathersAreReadWithEveryField)
{
    SceneFixture fixture(withWeathers(kDocument));
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    engine.frame();
    scene->setSceneFile(fixture.url());
    ASSERT_TRUE(engine.pumpUntil([&] { return scene->isInited(); }));
    QXSceneWeatherSet& set = scene->getWeatherSet();
    ASSERT_EQ(set.size(), 2) << "the file's weather 0 and no default besides";
    QXSceneWeather* day = set.at(0);
    EXPECT_EQ(day->mID, 0);
    EXPECT_EQ(scene->getCurrWeather(), day);
    expectColour(day->mDiffuseColour, 0.8f, 0.78f, 0.7f);
    expectColour(day->mAmbientColour, 0.5f, 0.5f, 0.55f);
    // The render context took the current weather at load.
    EXPECT_FLOAT_EQ(QXRenderContext::sLightDiffuse.x, 0.8f);
    EXPECT_FLOAT_EQ(QXRenderContext::sFogParams.x, 1500.0f);
    EXPECT_FLOAT_EQ(QXRenderContext::sFogParams.y, 6000.0f);

    const QXSceneWeather* storm = set.at(1);
    EXPECT_EQ(storm->mID, 1);
    expectVector(storm->mLightDirection, -1.0f, 0.5f, -2.0f);
    expectVector(storm->mSpecularDirection, -1.0f, 0.5f, -2.0f);
    expectColour(storm->mDiffuseColour, 0.35f, 0.37f, 0.45f);
    expectColour(storm->mSpecularColour, 0.6f, 0.6f, 0.7f);
    EXPECT_EQ(storm->mSpecularPower, 40);
    expectColour(storm->mAmbientColour, 0.3f, 0.32f, 0.4f);
    expectColour(storm->mFogColour, 0.35f, 0.38f, 0.45f);
    EXPECT_FLOAT_EQ(storm->mFogParams.x, 300.0f);
    EXPECT_FLOAT_EQ(storm->mFogParams.y, 2500.0f);
    expectColour(storm->mVolumeFogColour, 0.4f, 0.4f, 0.45f);
    EXPECT_FLOAT_EQ(storm->mVolumeFogParams.x, -20.0f);
    EXPECT_FLOAT_EQ(storm->mVolumeFogParams.y, 40.0f);
    expectColour(storm->mCameraLampColour, 0.9f, 0.9f, 1.0f);
    EXPECT_EQ(storm->mCameraLampRange, 300);
    const struct {
        const std::string& value;
        const char* expected;
    } urls[] = {
        {storm->mWeatherEffectUrl, "effects/rain.effect"},   {storm->mScreenEffectUrl, "effects/drops.effect"},
        {storm->mLightningEffectUrl, "effects/bolt.effect"}, {storm->mHaloEffectUrl, "effects/halo.effect"},
        {storm->mFloorEffectUrl, "effects/splash.effect"},   {storm->mSkyboxUrl, "models/sky.mesh"},
    };
    for (const auto& url : urls)
        EXPECT_EQ(url.value, url.expected);
    const struct {
        float value, expected;
        const char* name;
    } numbers[] = {
        {storm->mWeatherEffectWidth, 1000, "weatherEffectWidth"},
        {storm->mWeatherEffectHeight, 1000, "weatherEffectHeight"},
        {storm->mScreenEffectWidth, 800, "screenEffectWidth"},
        {storm->mScreenEffectHeight, 600, "screenEffectHeight"},
        {storm->mLightningEffectStrength, 3, "lightningEffectStrength"},
        {storm->mLightningEffectInterval, 3000, "lightningEffectInterval"},
        {storm->mHaloEffectDistance, 2000, "haloEffectDistance"},
        {storm->mHaloEffectLength, 500, "haloEffectLength"},
        {storm->mFloorEffectRange, 600, "floorEffectRange"},
        {storm->mFloorEffectDensity, 12, "floorEffectDensity"},
        {storm->mSkyboxScale, 40, "skyboxScale"},
        {storm->mSkyboxRotSpeed, 2, "skyboxRotSpeed"},
    };
    for (const auto& n : numbers)
        EXPECT_FLOAT_EQ(n.value, n.expected) << n.name;
}

// Weather and lamp elements with fields left out: a missing integer or
// number reads as 0, a missing vector, pair or colour keeps the record's default, a list
// with fewer pieces reads the rest as 0, a missing id is 0, and weather 0
// always exists.
TEST_F(SceneTest, SceneFileWeathersWithMissingFields)
{
    struct Case {
        const char* weathers;
        std::vector<int> ids;
        int current;
        const char* what;
    };
    const Case cases[] = {
        {R"(<weather id="3"><specularPower>7</specularPower><fogParams>5</fogParams></weather><weather id="5"/>)",
         {3, 5, 0},
         2,
         "ids 3 and 5 only: a default weather 0 is added and current"},
        {R"(<weather><skyboxScale>2.5</skyboxScale></weather><weather id="0"><specularPower>9</specularPower></weather>)",
         {0, 0},
         1,
         "two weathers 0: the last read is current"},
    };
    for (const Case& c : cases) {
        QXXMLTree document;
        document.loadText(std::string("<scene>") + c.weathers + "</scene>");
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->setResUrl("scenes/s1/scene.xml");
        scene->loadXML(&document);
        QXSceneWeatherSet& set = scene->getWeatherSet();
        ASSERT_EQ(set.size(), static_cast<int>(c.ids.size())) << c.what;
        for (int i = 0; i < set.size(); ++i)
            EXPECT_EQ(set.at(i)->mID, c.ids[static_cast<std::size_t>(i)]) << c.what;
        EXPECT_EQ(scene->getCurrWeather(), set.at(c.current)) << c.what;
        EXPECT_TRUE(scene->isInited()) << "no map: inited at once; " << c.what;
    }
    QXXMLTree document;
    document.loadText(R"(<scene><weather id="3"><specularPower>7</specularPower><fogParams>5</fogParams>
        <skyboxUrl>../../../sky.mesh</skyboxUrl></weather><weather id="5"/>
        <lamp><name>dim</name></lamp></scene>)");
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->setResUrl("scenes/s1/scene.xml");
    scene->loadXML(&document);
    const QXSceneWeather* three = scene->getWeather(3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->mSpecularPower, 7);
    EXPECT_FLOAT_EQ(three->mFogParams.x, 5.0f);
    EXPECT_FLOAT_EQ(three->mFogParams.y, 0.0f) << "a missing piece reads as 0";
    expectVector(three->mLightDirection, 1.0f, 1.0f, -2.0f);
    expectColour(three->mDiffuseColour, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(three->mSkyboxScale, 0.0f) << "a missing number reads as 0";
    EXPECT_EQ(three->mCameraLampRange, 0);
    EXPECT_EQ(three->mWeatherEffectWidth, 0.0f);
    const QXSceneWeather* five = scene->getWeather(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->mSpecularPower, 0) << "a missing integer reads as 0";
    EXPECT_EQ(five->mSkyboxScale, 0.0f);
    expectColour(five->mSpecularColour, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(five->mFogParams.y, 0.0f);
    // A lamp's numbers follow the same rule.
    ASSERT_EQ(scene->getLampSize(), 1);
    const QXLamp* dim = scene->getLampAt(0);
    EXPECT_EQ(dim->name, "dim");
    EXPECT_EQ(dim->range, 0);
    EXPECT_EQ(dim->strength, 0.0f);
    EXPECT_EQ(dim->color.g, 1.0f);
    EXPECT_EQ(three->mSkyboxUrl, "sky.mesh") << "a path that climbs stays below its root";
    EXPECT_TRUE(three->mWeatherEffectUrl.empty());
}

// Numbers in a scene file that are not finite are refused: each reads as
// the default of its field, so no nan or inf reaches a position, a colour,
// a lamp's strength or the weather's light.
TEST_F(SceneTest, SceneFileNumbersThatAreNotFiniteReadAsTheDefaults)
{
    QXXMLTree document;
    document.loadText(R"(<scene>
        <weather id="0"><diffuseColour>nan,0.25,inf</diffuseColour><lightDirection>1,-inf,3</lightDirection>
          <fogParams>inf,7</fogParams><skyboxScale>nan</skyboxScale><lightningEffectStrength>1e39</lightningEffectStrength>
        </weather>
        <lamp><position>nan,20,5</position><strength>nan</strength><color>0.5,inf,1</color><range>40</range></lamp>
        <lamp><position>1,2,1e39</position><strength>-inf</strength></lamp>
        <sceneObj><name>rock</name><position>nan,1,2</position><rotate>0,inf,0</rotate><scale>-inf,2,2</scale>
          <color>nan,0.5,1</color></sceneObj>
        </scene>)");
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->setResUrl("scenes/s1/scene.xml");
    scene->loadXML(&document);
    const QXSceneWeather* w = scene->getWeather(0);
    ASSERT_NE(w, nullptr);
    expectColour(w->mDiffuseColour, 0.5f, 0.25f, 0.5f);
    expectVector(w->mLightDirection, 1.0f, 1.0f, 3.0f);
    EXPECT_EQ(w->mFogParams.x, 0.0f);
    EXPECT_EQ(w->mFogParams.y, 7.0f);
    EXPECT_EQ(w->mSkyboxScale, 1.0f);
    EXPECT_EQ(w->mLightningEffectStrength, 0.0f);
    ASSERT_EQ(scene->getLampSize(), 2);
    const QXLamp* first = scene->getLampAt(0);
    expectVector(first->position, 0.0f, 20.0f, 5.0f);
    EXPECT_EQ(first->strength, 1.0f);
    expectColour(first->color, 0.5f, 1.0f, 1.0f);
    const QXLamp* second = scene->getLampAt(1);
    expectVector(second->position, 1.0f, 2.0f, 0.0f);
    EXPECT_EQ(second->strength, 1.0f);
    ASSERT_EQ(scene->getSceneObjSize(), 1);
    const QXSceneObj* rock = scene->getSceneObjAt(0);
    expectVector(rock->position, 0.0f, 1.0f, 2.0f);
    expectVector(rock->rotate, 0.0f, 0.0f, 0.0f);
    expectVector(rock->scale, 1.0f, 2.0f, 2.0f);
    expectColour(rock->color, 1.0f, 0.5f, 1.0f);
}

// A file's weather with sizes of 0 (written or left out) shown through the
// scene: the weather effect follows the camera unsnapped, the screen effect
// and the halo keep scale 1, and nothing is divided by zero.
TEST_F(SceneTest, SceneFileWeatherWithZeroSizesShowsSafely)
{
    weather_test::EffectMakerGuard effects;
    QXStage stage;
    stage.setWidth(800.0f);
    stage.setHeight(600.0f);
    QXXMLTree document;
    document.loadText(R"(<scene><weather id="0">
        <weatherEffectUrl>fx/rain.effect</weatherEffectUrl><weatherEffectWidth>0</weatherEffectWidth>
        <screenEffectUrl>fx/drops.effect</screenEffectUrl><screenEffectHeight>0</screenEffectHeight>
        <haloEffectUrl>fx/halo.effect</haloEffectUrl><haloEffectDistance>300</haloEffectDistance>
        </weather></scene>)");
    const QXVector3 savedCentre = QXRenderContext::sCamera.getCenter();
    QXRenderContext::sCamera.setCenter(1234.5f, 760.0f, 0.0f);
    {
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->setResUrl("scenes/s1/scene.xml");
        // Effects asked for before the document: the load builds them.
        scene->showWeatherEffect(true);
        scene->loadXML(&document);
        engine.frame();
        const QXSceneWeatherSet& set = scene->getWeatherSet();
        QXCharacterEffect* rain = set.getWeatherEffect();
        ASSERT_NE(rain, nullptr);
        EXPECT_EQ(rain->resUrl, "fx/rain.effect");
        EXPECT_EQ(rain->getPositionX(), 1234.5f);
        EXPECT_EQ(rain->getPositionY(), 760.0f);
        EXPECT_TRUE(rain->repeatOffsets.empty()) << "no tiles of size 0 on top of each other";
        QXCharacterEffect* drops = set.getScreenEffect();
        ASSERT_NE(drops, nullptr);
        EXPECT_EQ(drops->getScaleX(), 1.0f);
        EXPECT_EQ(drops->getScaleY(), 1.0f);
        QXCharacterEffect* halo = set.getHaloEffect();
        ASSERT_NE(halo, nullptr);
        EXPECT_EQ(halo->getScaleY(), 1.0f);
        EXPECT_TRUE(std::isfinite(halo->getRotationX()));
        scene->showWeatherEffect(false);
    }
    QXRenderContext::sCamera.setCenter(savedCentre.x, savedCentre.y, savedCentre.z);
    QXDisposePool::instance()->deleteCurrent();
}

// updateWeather: the weather id of the map cell under a point names the
// weather to switch to; the switch blends over 1000 ms while effects show.
TEST_F(SceneTest, WalkingAcrossMapCellsSwitchesAndBlendsTheWeather)
{
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    EXPECT_FALSE(scene->updateWeather(10, 10)) << "no map";
    scene->initWithEmpty(2, 2, 8, 32, 32);
    QXSceneWeather* day = scene->getCurrWeather();
    ASSERT_NE(day, nullptr);
    QXSceneWeather* storm = scene->addWeather(1);
    storm->mFogParams = QXVector2(100.0f, 300.0f);
    storm->mSpecularPower = 41;
    // The right half of the 512 x 512 map is stormy; one cell names a
    // weather the scene does not have.
    QXAStar* grid = scene->getMap()->getAStar();
    for (float y = 0; y < 512; y += 32)
        for (float x = 256; x < 512; x += 32)
            grid->setWeatherID(x, y, 1);
    grid->setWeatherID(10, 300, 5);

    const struct {
        float x, y;
        bool switched;
        int current;
        const char* what;
    } steps[] = {
        {10, 10, false, 0, "weather 0 is current"}, {300, 10, true, 1, "into the storm"},
        {500, 500, false, 1, "still the storm"},    {10, 300, false, 1, "no weather 5: the storm stays"},
        {-40, 10, false, 1, "left of the map"},     {10, 600, false, 1, "below the map"},
        {512, 10, false, 1, "right of the map"},    {std::nanf(""), 10, false, 1, "not a number"},
        {100, 100, true, 0, "back to the day"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(scene->updateWeather(step.x, step.y), step.switched) << step.what;
        EXPECT_EQ(scene->getCurrWeather()->mID, step.current) << step.what;
    }

    scene->showWeatherEffect(true);
    engine.frame();
    ASSERT_TRUE(scene->updateWeather(300, 300));
    engine.frame(500.0f);
    EXPECT_FLOAT_EQ(QXRenderContext::sFogParams.x, (day->mFogParams.x + 100.0f) / 2);
    EXPECT_FLOAT_EQ(QXRenderContext::sFogParams.y, (day->mFogParams.y + 300.0f) / 2);
    EXPECT_EQ(QXRenderContext::sSpecularColor.w, static_cast<float>((day->mSpecularPower + 41) / 2));
    engine.frame(500.0f);
    EXPECT_FLOAT_EQ(QXRenderContext::sFogParams.x, 100.0f);
    EXPECT_EQ(QXRenderContext::sSpecularColor.w, 41.0f);
    scene->showWeatherEffect(false);
}

TEST_F(SceneTest, SavedAndReloadedSceneGivesTheSameFiles)
{
    SceneFixture fixture(withWeathers(kDocument));
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->setSceneFile(fixture.url());
    ASSERT_TRUE(engine.pumpUntil([&] { return scene->isInited() && scene->getScenePercent() == 1.0f; }));
    TempFolder first("scene-saves");
    TempFolder second("scene-saves");
    ASSERT_TRUE(QXSceneSave::saveSceneFile(first.file("town.xml"), scene.get()));
    EXPECT_EQ(scene->getResUrl(), first.file("town.xml"));
    EXPECT_EQ(scene->getMapUrl(), "town.map");

    std::unique_ptr<QXScene> reloaded(QXScene::createObj());
    reloaded->setSceneFile(first.file("town.xml"));
    ASSERT_TRUE(engine.pumpUntil([&] { return reloaded->isInited() && reloaded->getScenePercent() == 1.0f; }));
    ASSERT_TRUE(QXSceneSave::saveSceneFile(second.file("town.xml"), reloaded.get()));
    EXPECT_EQ(reloaded->getWeatherSet().size(), 2);
    const std::string xml = readFile(first.file("town.xml"));
    EXPECT_EQ(readFile(second.file("town.xml")), xml);
    for (const char* name : {"town.map", "0_0.terrain", "0_1.terrain", "1_0.terrain", "1_1.terrain"}) {
        const std::vector<uint8_t> bytes = readFileBytes(first.file(name));
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(readFileBytes(second.file(name)), bytes) << name;
    }
    // The lamp and the floor object have no entity outside the editor: they
    // are written from their records, whole.
    for (const char* text :
         {"<name>torch</name>", "<color>1,0,0</color>", "<range>80</range>", "<strength>1.5</strength>",
          "<name>floor_stone</name>", "<scale>2,2,2</scale>", "<uvtrans>0,0,1,1</uvtrans>", "<map>town.map</map>",
          "<texture>grass.png</texture>", "<weather id=\"1\">", "<diffuseColour>0.35,0.37,0.45</diffuseColour>",
          "<vfogParams>-20,40</vfogParams>", "<cameraLampRange>300</cameraLampRange>",
          "<lightningEffectInterval>3000</lightningEffectInterval>",
          "<floorEffectUrl>effects/splash.effect</floorEffectUrl>", "<skyboxScale>40</skyboxScale>"})
        EXPECT_NE(xml.find(text), std::string::npos) << text << "\n" << xml;
    QXTerrain::releaseTerrain(first.file("town.xml"));
}

// Whether any vertex of the shape carries lamp light (floats 3 to 5).
bool anyVertexLit(QXShape* shape)
{
    bool lit = false;
    shape->editVertices([&](float* v) { lit = lit || v[3] > 0.0f || v[4] > 0.0f || v[5] > 0.0f; });
    return lit;
}

// The block files hold the vertices' lamp light but neither the lamp-light
// cells nor the light of waters and flowers: a scene read back from its
// files bakes those as its chunks arrive, without a script's genLightBake.
TEST_F(SceneTest, SceneReadFromItsFilesIsLitByItsLamps)
{
    TempFolder folder("scene-saves");
    {
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->initWithEmpty(2, 2, 8, 32, 32, 1);
        QXTerrain* terrain = scene->getTerrain();
        auto* water = QXWater::createObj();
        water->setTexture("water.png");
        water->mHeight = 5.0f;
        water->mChunkIndex = 0;
        water->addCell(terrain, 0, -1, -1);
        terrain->addWater(water);
        auto* flower = QXFlower::createObj();
        flower->setTexture("grass.png");
        flower->mChunkIndex = 0;
        flower->drawFlower(QXVector3(60, 60, 0), 8, 0);
        terrain->addFlower(flower);
        auto* lamp = QXLamp::createObj();
        lamp->position = QXVector3(64, 64, 10);
        lamp->range = 100;
        lamp->color = QXColor{1, 0.5f, 0, 1};
        scene->listLamp(lamp);
        scene->genLightBake();
        const QXColor* cell = scene->getLampLight(64, 64);
        ASSERT_NE(cell, nullptr);
        EXPECT_FLOAT_EQ(cell->r, 0.9f);
        ASSERT_TRUE(anyVertexLit(water));
        ASSERT_TRUE(anyVertexLit(flower));
        ASSERT_TRUE(QXSceneSave::saveSceneFile(folder.file("lit.xml"), scene.get()));
    }

    std::unique_ptr<QXScene> reloaded(QXScene::createObj());
    reloaded->setSceneFile(folder.file("lit.xml"));
    ASSERT_TRUE(engine.pumpUntil([&] { return reloaded->isInited() && reloaded->getScenePercent() == 1.0f; }));
    QXTerrain* terrain = reloaded->getTerrain();
    ASSERT_NE(terrain, nullptr);
    ASSERT_EQ(reloaded->getLampSize(), 1);
    const QXColor* cell = reloaded->getLampLight(64, 64);
    ASSERT_NE(cell, nullptr) << "the cells are baked as the chunks are read";
    EXPECT_FLOAT_EQ(cell->r, 0.9f);
    EXPECT_FLOAT_EQ(cell->g, 0.45f);
    EXPECT_FLOAT_EQ(cell->a, 1.0f);
    EXPECT_EQ(reloaded->getLampLight(400, 400), nullptr) << "beyond the lamp's range";
    ASSERT_EQ(terrain->mWaters.size(), 1u);
    ASSERT_EQ(terrain->mFlowers.size(), 1u);
    EXPECT_TRUE(anyVertexLit(terrain->mWaters[0]));
    EXPECT_TRUE(anyVertexLit(terrain->mFlowers[0]));
    QXTerrain::releaseTerrain(folder.file("lit.xml"));
}

TEST_F(SceneTest, SavesThatCannotBeCompleteAnswerFalse)
{
    TempFolder folder("scene-saves");
    testing::internal::CaptureStdout();
    std::unique_ptr<QXScene> bare(QXScene::createObj());
    EXPECT_FALSE(QXSceneSave::saveSceneFile(folder.file("bare.xml"), bare.get()));
    EXPECT_FALSE(QXSceneSave::saveSceneFile(folder.file("none.xml"), nullptr));
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->initWithEmpty(2, 1, 4, 16, 16, 1);
    EXPECT_FALSE(QXSceneSave::saveSceneFile(folder.file("missing/dir/s.xml"), scene.get()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
    EXPECT_NE(out.find("no terrain"), std::string::npos) << out;
    EXPECT_TRUE(readFile(folder.file("bare.xml")).empty());
    EXPECT_TRUE(readFileBytes(folder.file("bare.map")).empty());
    // A map or block file that cannot be made fails the save before any file
    // of the set is replaced: one line naming it, the answer false, and
    // nothing of the set written.
    struct Blocked {
        const char* scene;
        const char* blocked;
        std::vector<const char*> notWritten;
    };
    const Blocked cases[] = {
        {"a/blocked.xml", "a/blocked.map", {"a/blocked.xml", "a/0_0.terrain", "a/0_1.terrain"}},
        {"b/blocked.xml", "b/0_0.terrain", {"b/blocked.xml", "b/blocked.map", "b/0_1.terrain"}},
    };
    for (const Blocked& c : cases) {
        // A folder of the file's name cannot be written as a file.
        ASSERT_TRUE(writeFile(folder.file(std::string(c.blocked) + "/x"), std::string("x")));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(QXSceneSave::saveSceneFile(folder.file(c.scene), scene.get())) << c.blocked;
        const std::string lines = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        EXPECT_EQ(lines.rfind("IO_ERROR: ", 0), 0u) << lines;
        EXPECT_NE(lines.find(c.blocked), std::string::npos) << lines;
        for (const char* name : c.notWritten)
            EXPECT_FALSE(fileExists(folder.file(name))) << name << " after " << c.blocked;
    }
    EXPECT_TRUE(QXSceneSave::saveSceneFile(folder.file("ok.xml"), scene.get()));
    EXPECT_FALSE(readFileBytes(folder.file("0_1.terrain")).empty());
}

// A scene name holding a double-byte character whose second byte is a back
// slash (0x81 0x5C) is one name: the set lands beside it, never in a folder
// named by the lead byte (even when one exists), and it loads back by the
// name's UTF-8 form, as asset urls are given.
TEST_F(SceneTest, SceneNamedWithABackSlashSecondByteSavesAndLoadsBack)
{
    const std::string name = "\x81\x5C";
    const std::string utf8 = "\xE4\xB9\x97";
    const struct {
        const char* what;
        bool leadFolder;  // a folder named by the lead byte alone exists
        char separator;   // before the name
    } cases[] = {
        {"plain", false, '/'},
        {"a folder named by the lead byte", true, '/'},
        {"a back slash before the name", true, '\\'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("scene-saves");
        if (c.leadFolder) {
            ASSERT_TRUE(writeFile(folder.file("\x81/x"), std::string("x")));
        }
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->initWithEmpty(2, 1, 4, 16, 16, 1);
        const std::string path = folder.path() + c.separator + name + ".xml";
        ASSERT_TRUE(QXSceneSave::saveSceneFile(path, scene.get()));
        EXPECT_EQ(scene->getResUrl(), folder.file(name + ".xml"));
        EXPECT_EQ(scene->getMapUrl(), utf8 + ".map");
        EXPECT_FALSE(readFile(folder.file(name + ".xml")).empty());
        EXPECT_FALSE(readFileBytes(folder.file(name + ".map")).empty());
        for (const char* hidden : {"\x81/.xml", "\x81/.map", "\x81/0_0.terrain"})
            EXPECT_FALSE(fileExists(folder.file(hidden))) << hidden;

        std::unique_ptr<QXScene> reloaded(QXScene::createObj());
        reloaded->setSceneFile(folder.file(utf8 + ".xml"));
        ASSERT_TRUE(engine.pumpUntil([&] { return reloaded->isInited() && reloaded->getScenePercent() == 1.0f; }));
        ASSERT_NE(reloaded->getMap(), nullptr);
        EXPECT_EQ(reloaded->getSceneWidth(), scene->getSceneWidth());
        QXTerrain::releaseTerrain(folder.file(utf8 + ".xml"));
    }
}

// A scene saved under a name without a folder names its map by that name
// too, and loads back with it.
TEST_F(SceneTest, SceneSavedUnderABareNameNamesItsMap)
{
    TempWorkingFolder here;
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->initWithEmpty(2, 1, 4, 16, 16, 1);
    ASSERT_TRUE(QXSceneSave::saveSceneFile("town.xml", scene.get()));
    EXPECT_EQ(scene->getMapUrl(), "town.map");
    EXPECT_NE(readFile("town.xml").find("<map>town.map</map>"), std::string::npos);
    EXPECT_FALSE(readFileBytes("town.map").empty());

    std::unique_ptr<QXScene> reloaded(QXScene::createObj());
    reloaded->setSceneFile("town.xml");
    ASSERT_TRUE(engine.pumpUntil([&] { return reloaded->isInited() && reloaded->getScenePercent() == 1.0f; }));
    ASSERT_NE(reloaded->getMap(), nullptr);
    EXPECT_EQ(reloaded->getMap()->getResUrl(), "town.map");
    QXTerrain::releaseTerrain("town.xml");
}

// The map's name is written relative to the scene's folder; whatever the
// name in the folder, it reads back to the same file.
TEST_F(SceneTest, MapNamesWrittenRelativeReadBackToTheSameFile)
{
    const struct {
        const char* mapUrl;
        const char* written;
    } cases[] = {
        {"scenes/s1/m.map", "m.map"},
        {"scenes/s1/maps/m.map", "maps/m.map"},
        {"scenes/s1/file:/etc/m.map", "./file:/etc/m.map"},
        {"scenes/s1/c:/m.map", "./c:/m.map"},
        {"other/m.map", "other/m.map"},
    };
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->setResUrl("scenes/s1/scene.xml");
    for (const auto& c : cases) {
        scene->setMapUrl(c.mapUrl);
        EXPECT_EQ(scene->getRelativeMapUrl(), c.written);
        if (std::string(c.mapUrl).rfind("scenes/s1/", 0) == 0) {
            EXPECT_EQ(QXScenePath::resolve("scenes/s1/scene.xml", c.written), c.mapUrl);
        }
    }
}

TEST_F(SceneTest, DocumentPathsStayBelowTheirRoot)
{
    struct Case {
        const char* document;
        const char* path;
        const char* resolved;
    };
    const Case cases[] = {
        {"/data/s1/scene.xml", "m.map", "/data/s1/m.map"},
        {"/data/s1/scene.xml", "/maps/m.map", "/maps/m.map"},
        {"/data/s1/scene.xml", "maps/../m.map", "/data/s1/m.map"},
        {"/data/s1/scene.xml", "../../../../etc/passwd", "/data/s1/etc/passwd"},
        {"s1/scene.xml", "/../../etc/passwd", "etc/passwd"},
        {"http://host/a/scene.xml", "/../m.map", "http://host/m.map"},
        {"s1/scene.xml", "../../x.map", "s1/x.map"},
        {"s1/scene.xml", "sub\\.\\m.map", "s1/sub/m.map"},
        {"http://host/a/s1/scene.xml", "../../../../m.map", "http://host/a/s1/m.map"},
        {"s1/scene.xml", "http://host/x/../../m.map", "http://host/m.map"},
        {"s1/scene.xml", "C:\\windows\\x.map", ""},
        {"s1/scene.xml", "file:///etc/passwd", ""},
        {"s1/scene.xml", "folder/", ""},
        {"s1/scene.xml", "", ""},
        // Drive and file-scheme paths that only show once their dots are
        // resolved are refused too.
        {"s1/scene.xml", "/../../file:/etc/passwd", ""},
        {"s1/scene.xml", "/./c:/windows/x.map", ""},
        {"scene.xml", "./file:/etc/passwd", ""},
        {"scene.xml", "x/../c:/x.map", ""},
        // Paths that resolve to a folder name no file.
        {"s1/scene.xml", "x/..", ""},
        {"/data/s1/scene.xml", "/maps/..", ""},
        // A site with nothing after its host names no file either (and
        // does not throw); a "://" inside a path makes no scheme: its ".."
        // are resolved as any other.
        {"s1/scene.xml", "http://host", ""},
        {"s1/scene.xml", "/../../etc/passwd?a://b/c", "etc/passwd?a:/b/c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QXScenePath::resolve(c.document, c.path), c.resolved) << c.document << " + " << c.path;
    for (const char* path : {"/../../file:/etc/passwd", "./c:/x.mesh", "x/../file:/y.png"})
        EXPECT_EQ(QXScenePath::confine("s1/scene.xml", path), "") << path;
    // With an asset base url a path from the root keeps its "/": the asset
    // queue puts the base in front of it.
    const std::string saved = QXAssets::ASSETS_URL;
    QXAssets::ASSETS_URL = "http://cdn/game";
    EXPECT_EQ(QXScenePath::resolve("s1/scene.xml", "/../../etc/passwd"), "/etc/passwd");
    EXPECT_EQ(QXScenePath::confine("s1/scene.xml", "/a/./b/../c.mesh"), "/a/c.mesh");
    EXPECT_EQ(QXScenePath::confine("s1/scene.xml", "../../c.mesh"), "c.mesh");
    QXAssets::ASSETS_URL = saved;
}

}  // namespace
