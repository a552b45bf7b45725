// The scene object: the empty scene, loading a scene document with its map
// and terrain blocks from local files, and who deletes the terrain and map.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/QXByteArray.h"
#include "core/QXEvent.h"
#include "core/QXWeakRef.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/world/SceneTestSupport.h"
#include "world/QXAStar.h"
#include "world/QXLamp.h"
#include "world/QXOctree.h"
#include "world/QXSceneObj.h"
#include "world/QXScenePath.h"
#include "world/QXSceneSave.h"
#include "world/QXSceneTree.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainObj.h"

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
        {0, 3, 8, 32, 32},        {4, -1, 8, 32, 32}, {4, 3, 0, 32, 32},     {4, 3, 255, 32, 32},
        {4, 3, 8, 0, 32},         {4, 3, 8, 32, 0},   {4096, 4096, 8, 1, 1}, {60000, 1, 1, 60000, 60000},
        {2, 2, 8, 2147483647, 1},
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

}  // namespace

namespace {

// A scene folder "s1" with its document, its map and four terrain blocks
// (2 x 2 chunks of 8 x 8 cells of 32 units, one chunk a block), written by
// the map and terrain writers. The document's own text is given.
struct SceneFixture {
    explicit SceneFixture(const std::string& documentText) : root("scene-fixtures")
    {
        folder = root.folder() + "s1/";
        std::unique_ptr<QXTerrain> terrain(QXTerrain::createObj());
        EXPECT_TRUE(terrain->initWithSize(2, 2, 8, 32, 1, true));
        for (std::size_t i = 0; i < terrain->mHeightVals.size(); ++i)
            terrain->mHeightVals[i] = terrain->mGroundVals[i] = static_cast<float>(i % 13);
        terrain->mTextures = {"grass.png"};
        terrain->getChunk(1)->mTextureFiles = {"grass.png"};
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

}  // namespace

namespace {

TEST_F(SceneTest, SavedAndReloadedSceneGivesTheSameFiles)
{
    SceneFixture fixture(kDocument);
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
    const std::string xml = readFile(first.file("town.xml"));
    EXPECT_EQ(readFile(second.file("town.xml")), xml);
    for (const char* name : {"town.map", "0_0.terrain", "0_1.terrain", "1_0.terrain", "1_1.terrain"}) {
        const std::vector<uint8_t> bytes = readFileBytes(first.file(name));
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(readFileBytes(second.file(name)), bytes) << name;
    }
    // The lamp and the floor object have no entity outside the editor: they
    // are written from their records, whole.
    for (const char* text : {"<name>torch</name>", "<color>1,0,0</color>", "<range>80</range>",
                             "<strength>1.5</strength>", "<name>floor_stone</name>", "<scale>2,2,2</scale>",
                             "<uvtrans>0,0,1,1</uvtrans>", "<map>town.map</map>", "<texture>grass.png</texture>"})
        EXPECT_NE(xml.find(text), std::string::npos) << text << "\n" << xml;
    QXTerrain::releaseTerrain(first.file("town.xml"));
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
    // A map file that cannot be made is reported, not skipped.
    ASSERT_TRUE(writeFile(folder.file("blocked.map/x"), std::string("x")));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(QXSceneSave::saveSceneFile(folder.file("blocked.xml"), scene.get()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("blocked.map"), std::string::npos);
    EXPECT_TRUE(QXSceneSave::saveSceneFile(folder.file("ok.xml"), scene.get()));
    EXPECT_FALSE(readFileBytes(folder.file("0_1.terrain")).empty());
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(QXScenePath::resolve(c.document, c.path), c.resolved) << c.document << " + " << c.path;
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
