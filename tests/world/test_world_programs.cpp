// A loaded scene names the programs its draws will ask for: its terrain
// chunks, water, flowers and scene objects. Once the warm-up has compiled
// them, the scene's first frames compile nothing, from any camera and under
// each render setting; without them, the first frame compiles. Counted
// through the null device.
#include "tests/character/CharacterTestSupport.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "character/QXEntity.h"
#include "core/EngineModules.h"
#include "core/QXByteArray.h"
#include "core/QXDisposePool.h"
#include "core/QXWeakRef.h"
#include "core/QXXML.h"
#include "display/QXLayer.h"
#include "display/QXRenderStateStack.h"
#include "display/QXStage.h"
#include "model/QXMesh.h"
#include "model/QXMovable.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXProgramCache.h"
#include "render/QXProgramWarmup.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "render/QXTexture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"
#include "world/QXFlower.h"
#include "world/QXMap.h"
#include "world/QXProgramWarmService.h"
#include "world/QXScene.h"
#include "world/QXSceneObj.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainObj.h"
#include "world/QXWater.h"
#include "world/QXWorldPrograms.h"
#include "world/WorldModule.h"

namespace {

using character_test::CharacterEngine;

const char* const kSceneUrl = "s1/scene.xml";

// 2 x 2 chunks of 8 x 8 cells of 32 units, a block each; the cube mesh
// placed as a specular scene object in the middle.
const char* const kDocument = R"(<scene version="1.0">
  <terrain col="2" row="2" tile="8" tileSize="32" exportSize="1"><texture>t/grass.png</texture><texture>t/rock.png</texture><texture>t/water.png</texture><texture>t/flower.png</texture></terrain>
  <map>scene.map</map>
  <sceneWidth>512</sceneWidth>
  <sceneHeight>512</sceneHeight>
  <sceneObj><file>m/cube.mesh</file><name>box</name><type>0</type><specular>1</specular>
    <position>256,256,20</position><scale>8,8,8</scale><receiveShadow>1</receiveShadow></sceneObj>
</scene>
)";

// The render settings a frame is drawn under.
struct Settings {
    const char* name;
    bool fogLamp = false;
    bool shadowMap = false;
    bool normalSpecular = false;
    bool reflection = false;
    bool feedback = false;
};

// Before the engine: its asset queue takes the builders of the block and
// map files when it is made.
struct WorldRegistered {
    WorldRegistered() { registerWorldModule(testModules()); }
};

class WorldProgramsTest : public ::testing::Test {
protected:
    WorldProgramsTest()
    {
        QXContext::frameEnded = false;
        saved = {"saved",
                 QXRenderer::sOpenFogLamp,
                 QXRenderer::sOpenShadowMap,
                 QXRenderer::sOpenNormalSpecular,
                 QXRenderer::sOpenReflectionMap,
                 QXRenderer::sOpenFeedback};
        savedCamera = QXCamera::sceneCamera();
        savedFog = QXRenderContext::sFogParams;
        savedVFog = QXRenderContext::sVFogParams;
        savedLampRange = QXRenderContext::sLampRange;
        for (const char* name : {"t/water.png", "t/flower.png", "m/body.png", "tex_noise", "tex_white"})
            engine.assets.Textures[name] = engine.context.createTexture(4, 4, 0, false, false, nullptr);
        serveScene();
        apply(Settings{"plain"});
        QXProgramCache::instance()->dispose();
    }
    ~WorldProgramsTest() override
    {
        QXDisposePool::instance()->deleteCurrent();
        apply(saved);
        QXCamera::sceneCamera() = savedCamera;
        QXRenderContext::sFogParams = savedFog;
        QXRenderContext::sVFogParams = savedVFog;
        QXRenderContext::sLampRange = savedLampRange;
        QXTerrain::releaseTerrain(kSceneUrl);
        for (auto* table : {&engine.assets.Maps, &engine.assets.TerrainObjs, &engine.assets.Textures}) {
            for (auto& entry : *table)
                delete entry.second;
            table->clear();
        }
        for (auto& entry : engine.assets.XMLs)
            delete entry.second;
        engine.assets.XMLs.clear();
        QXProgramCache::instance()->dispose();
        QXContext::frameEnded = true;
    }

    // The document, its map and the four blocks with a water over chunk 0
    // and flowers on chunk 3, served as the network would.
    void serveScene()
    {
        std::unique_ptr<QXTerrain> terrain(QXTerrain::createObj());
        ASSERT_TRUE(terrain->initWithSize(2, 2, 8, 32, 1, true));
        for (std::size_t i = 0; i < terrain->mHeightVals.size(); ++i)
            terrain->mHeightVals[i] = terrain->mGroundVals[i] = static_cast<float>(i % 13);
        terrain->mTextures = {"t/grass.png", "t/rock.png", "t/water.png", "t/flower.png"};
        for (QXTerrainChunk* chunk : terrain->mChunks) {
            chunk->mTextureFiles = {"t/grass.png", "t/rock.png"};
            terrain->addChunk(chunk);
        }
        QXWater* water = QXWater::createObj();
        water->setTexture("t/water.png");
        water->mHeight = 10.0f;
        water->mChunkIndex = 0;
        water->addCell(terrain.get(), 0, -1, -1);
        terrain->addWater(water);
        QXFlower* flower = QXFlower::createObj();
        flower->setTexture("t/flower.png");
        flower->mChunkIndex = 3;
        flower->drawFlower(QXVector3(300.0f, 300.0f, 5.0f), 12.0f, 30.0f);
        flower->drawFlower(QXVector3(330.0f, 340.0f, 5.0f), 8.0f, 200.0f);
        terrain->addFlower(flower);
        TempFolder folder;
        ASSERT_TRUE(QXTerrainObj::saveBlocks(terrain.get(), folder.folder()));
        for (const std::string& name : terrain->blockNames())
            engine.serve("s1/" + name, readFile(folder.folder() + name));
        QXMap map;
        ASSERT_TRUE(map.initWithEmpty(512, 512, 32, 32));
        QXByteArray bytes;
        ASSERT_TRUE(map.writeByteArray(bytes));
        engine.serve("s1/scene.map", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.getPosition()));
        engine.serve(kSceneUrl, kDocument);
    }

    // What the app does with the sources scenes hand it: keeps them and
    // polls them until done.
    struct WarmService {
        explicit WarmService(EngineModules& modules)
        {
            modules.provide(QXProgramWarmService{
                [this](QXProgramWarmService::Source source) { sources.push_back(std::move(source)); }});
        }
        // One poll of every source; answers what they named.
        std::vector<int> poll()
        {
            std::vector<int> ids;
            for (std::size_t i = 0; i < sources.size();) {
                if (sources[i](ids))
                    sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
                else
                    ++i;
            }
            named.insert(named.end(), ids.begin(), ids.end());
            return ids;
        }
        std::vector<QXProgramWarmService::Source> sources;
        std::vector<int> named;
    };

    // Loads the scene until every part is ready; false when it does not
    // finish. Sources handed to the service are not polled here.
    bool load(std::unique_ptr<QXScene>& scene, WarmService* service = nullptr)
    {
        scene.reset(QXScene::createObj());
        scene->setSceneFile(kSceneUrl);
        return engine.pumpUntil([&] {
            int total = 0;
            return scene->isInited() && QXWorldPrograms::readyParts(*scene, &total) == total;
        });
    }

    static void apply(const Settings& s)
    {
        QXRenderer::sOpenFogLamp = s.fogLamp;
        QXRenderer::sOpenShadowMap = s.shadowMap;
        QXRenderer::sOpenNormalSpecular = s.normalSpecular;
        QXRenderer::sOpenReflectionMap = s.reflection;
        QXRenderer::sOpenFeedback = s.feedback;
    }

    // Fog from 150 units, vertical fog below 8, a camera lamp of range 120:
    // near and far cameras switch lamp and fog per object.
    static void environment()
    {
        QXRenderContext::sFogParams = QXVector4(150.0f, 900.0f, 0.0f, 0.0f);
        QXRenderContext::sVFogParams = QXVector4(-20.0f, 8.0f, 0.0f, 0.0f);
        QXRenderContext::sLampRange = 120;
    }

    // One frame of the scene seen from the camera; answers the programs it
    // compiled and counts its draws.
    int drawFrom(QXScene& scene, const QXVector3& eye, const QXVector3& centre, int* draws)
    {
        QXCamera& camera = QXCamera::sceneCamera();
        const QXVector3 up(0, 0, 1);
        camera.lookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, &up);
        camera.perspective(60.0f, 64.0f, 64.0f, 1.0f, 4000.0f);
        camera.buildFrustum();
        const int compiled = engine.context.stats().programsCreated;
        const int drawn = engine.context.stats().draws;
        QXRenderStateStack stack;
        stack.reset();
        scene.render(&stack);
        // The water layer lies in the effect layer, drawn after the scene.
        if (QXLayer* effects = QXLayer::effectLayer())
            effects->render(&stack);
        *draws = engine.context.stats().draws - drawn;
        return engine.context.stats().programsCreated - compiled;
    }

    // Cameras far above, close over the water and close over the flowers.
    struct View {
        QXVector3 eye;
        QXVector3 centre;
    };
    const std::vector<View> views = {{QXVector3(256, -700, 900), QXVector3(256, 256, 0)},
                                     {QXVector3(60, 60, 60), QXVector3(256, 256, 0)},
                                     {QXVector3(300, 250, 40), QXVector3(320, 320, 0)},
                                     {QXVector3(256, 200, 60), QXVector3(256, 256, 20)}};

    WorldRegistered registered;
    CharacterEngine engine;
    QXStage stage;
    EngineModules modules;
    Settings saved{"saved"};
    QXCamera savedCamera;
    QXVector4 savedFog, savedVFog;
    int savedLampRange = 0;
};

// The ids compiled since the cache was last emptied.
std::set<int> compiledIds()
{
    std::set<int> ids;
    for (const auto& entry : sProgramSources) {
        if (QXProgramCache::instance()->isCompiled(entry.first))
            ids.insert(entry.first);
    }
    return ids;
}

}  // namespace

TEST_F(WorldProgramsTest, TheLoadedScenesFirstFrameCompilesNothingOnceWarmed)
{
    QXProgramWarmup warmup;
    std::vector<int> handed;
    WarmService service(modules);
    stage.useModules(modules);
    // Polled once a frame as the app does, while the parts arrive.
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    scene->setSceneFile(kSceneUrl);
    int sourcesSeen = 0;
    ASSERT_TRUE(engine.pumpUntil([&] {
        sourcesSeen = std::max(sourcesSeen, static_cast<int>(service.sources.size()));
        for (int id : service.poll())
            EXPECT_TRUE(warmup.want(id)) << id << " named twice";
        return scene->isInited() && service.sources.empty();
    }));
    EXPECT_EQ(sourcesSeen, 1) << "one source, made when the scene finished loading";
    ASSERT_EQ(scene->getTerrain()->mWaters.size(), 1u);
    ASSERT_EQ(scene->getTerrain()->mFlowers.size(), 1u);
    auto* entity = dynamic_cast<QXEntity*>(scene->getSceneObjAt(0)->obj.get());
    ASSERT_NE(entity, nullptr);
    ASSERT_TRUE(entity->getMesh() && entity->getMesh()->isLoaded());
    // Everything the scene draws with was named, once, over the load.
    handed = service.named;
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed, QXWorldPrograms::gather(*scene));
    EXPECT_GE(handed.size(), 4u) << "terrain, water, flowers and the box";
    EXPECT_EQ(warmup.pending(), handed.size());

    EXPECT_EQ(warmup.warm(0.0), 0u);
    int draws = 0;
    EXPECT_EQ(drawFrom(*scene, views[0].eye, views[0].centre, &draws), 0) << "the warmed first frame compiled";
    EXPECT_GE(draws, 7) << "four chunks, the water, the flowers and the box are drawn";
}

TEST_F(WorldProgramsTest, WithoutTheGatheringTheFirstFrameCompiles)
{
    // No warm-up service: the scene loads as before and its first frame
    // compiles every program it draws with.
    stage.useModules(modules);
    std::unique_ptr<QXScene> scene;
    ASSERT_TRUE(load(scene));
    EXPECT_TRUE(compiledIds().empty());
    int draws = 0;
    EXPECT_GT(drawFrom(*scene, views[0].eye, views[0].centre, &draws), 0);
    EXPECT_GE(draws, 7);
    // With one choice per object under these settings, what the gathering
    // names is exactly what a frame that sees everything draws with: no
    // program is left out and none is warmed for nothing.
    const std::vector<int> gathered = QXWorldPrograms::gather(*scene);
    EXPECT_EQ(compiledIds(), std::set<int>(gathered.begin(), gathered.end()));
}

TEST_F(WorldProgramsTest, EverySettingAndCameraFindsItsProgramsWarmed)
{
    std::unique_ptr<QXScene> scene;
    ASSERT_TRUE(load(scene));
    environment();
    // And a camera standing among the flowers, which bends them.
    std::vector<View> cameras = views;
    const QXBoundBox& flowers = scene->getTerrain()->mFlowers[0]->getBoundBox();
    const QXVector3 middle((flowers.v1.x + flowers.v8.x) * 0.5f, (flowers.v1.y + flowers.v8.y) * 0.5f,
                           (flowers.v1.z + flowers.v8.z) * 0.5f);
    cameras.push_back({QXVector3(middle.x, middle.y - 60.0f, middle.z + 40.0f), middle});
    const Settings cases[] = {
        {"plain"},
        {"fog and lamp", true},
        {"shadow map", false, true},
        {"normal and specular", false, false, true},
        {"reflection", false, false, false, true},
        {"flower feedback", false, false, false, false, true},
        {"everything", true, true, true, true, true},
    };
    for (const Settings& s : cases) {
        apply(s);
        QXProgramCache::instance()->dispose();
        QXProgramWarmup warmup;
        for (int id : QXWorldPrograms::gather(*scene))
            warmup.want(id);
        warmup.warm(0.0);
        const std::set<int> warmed = compiledIds();
        for (const View& view : cameras) {
            int draws = 0;
            EXPECT_EQ(drawFrom(*scene, view.eye, view.centre, &draws), 0)
                << s.name << " from " << view.eye.x << "," << view.eye.y << "," << view.eye.z;
            EXPECT_GT(draws, 0) << s.name;
        }
        EXPECT_FALSE(warmed.empty()) << s.name;
    }
}

TEST_F(WorldProgramsTest, ASceneGoneWhileItsPartsArePendingLeavesNothingBehind)
{
    WarmService service(modules);
    stage.useModules(modules);
    // One block of the terrain never arrives: the source keeps waiting.
    engine.net.scripts["s1/1_1.terrain"].clear();
    engine.net.fail("s1/1_1.terrain", 100);
    auto* scene = QXScene::createObj();
    scene->setSceneFile(kSceneUrl);
    std::vector<int> named;
    ASSERT_TRUE(engine.pumpUntil([&] {
        const std::vector<int> ids = service.poll();
        named.insert(named.end(), ids.begin(), ids.end());
        int total = 0;
        return scene->isInited() && QXWorldPrograms::readyParts(*scene, &total) == total - 1;
    }));
    for (int i = 0; i < 3; ++i) {
        const std::vector<int> ids = service.poll();
        named.insert(named.end(), ids.begin(), ids.end());
    }
    ASSERT_EQ(service.sources.size(), 1u) << "still waiting for the missing block";
    EXPECT_FALSE(named.empty()) << "what arrived was named while the rest waits";
    QXWeakRef<QXScene> gone(scene);
    delete scene;
    engine.endFrame();
    ASSERT_EQ(gone.get(), nullptr);
    // The source holds the scene weakly: it names nothing and is done.
    EXPECT_TRUE(service.poll().empty());
    EXPECT_TRUE(service.sources.empty());
}

TEST_F(WorldProgramsTest, ASourceNamesEachProgramOnceAsThePartsArrive)
{
    WarmService service(modules);
    stage.useModules(modules);
    std::unique_ptr<QXScene> scene;
    ASSERT_TRUE(load(scene, &service));
    ASSERT_EQ(service.sources.size(), 1u);
    // Polling again after everything is ready names nothing new; a fresh
    // source of the same scene names all of it at once and is done.
    const std::vector<int> first = service.poll();
    EXPECT_EQ(first, QXWorldPrograms::gather(*scene));
    EXPECT_TRUE(service.sources.empty()) << "a complete scene's source is done at its first poll";
    std::vector<int> again;
    EXPECT_TRUE(QXWorldPrograms::sourceOf(*scene)(again));
    EXPECT_EQ(again, first);
}

// A bare movable holds a model but draws nothing (only entities draw one):
// standing in a scene object's place, it names no program and is no part
// the warm-up waits for, while the entity in that place names its own.
TEST_F(WorldProgramsTest, OnlyAnEntityInASceneObjectNamesItsModelsPrograms)
{
    std::unique_ptr<QXScene> scene;
    ASSERT_TRUE(load(scene));
    QXSceneObj* record = scene->getSceneObjAt(0);
    ASSERT_NE(record, nullptr);
    QXObj3D* entity = record->obj.get();
    ASSERT_NE(dynamic_cast<QXEntity*>(entity), nullptr);
    std::unique_ptr<QXMovable> bare(QXMovable::createObj());
    bare->setMesh("m/cube.mesh");
    ASSERT_TRUE(engine.pumpUntil([&] { return bare->chunksBuilt; }));
    ASSERT_FALSE(bare->renderChunks.empty());

    struct Case {
        const char* name;
        QXObj3D* object;
    } cases[] = {{"nothing", nullptr}, {"a bare movable", bare.get()}, {"the entity", entity}};
    std::vector<int> named[3];
    int parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        record->obj = cases[i].object;
        named[i] = QXWorldPrograms::gather(*scene);
        QXWorldPrograms::readyParts(*scene, &parts[i]);
    }
    record->obj = entity;
    EXPECT_EQ(named[1], named[0]) << cases[1].name;
    EXPECT_EQ(parts[1], parts[0]) << cases[1].name;
    EXPECT_GT(named[2].size(), named[0].size()) << cases[2].name;
    EXPECT_EQ(parts[2], parts[0] + 1) << cases[2].name;
}
