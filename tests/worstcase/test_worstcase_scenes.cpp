// The worst-case sweep's files that name other files, loaded together
// through the asset queue as a game loads them: a scene with its terrain
// blocks, map and meshes (and the picking tree its records fill from a
// shared mesh), an effect with its particle files, a story with its roles
// and layouts, a layout with its pictures. Each is measured by its peak of
// live bytes against its kind's total budget, at two sizes; the units are the
// bytes of all the files, or the product the files name.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FixturePng.h"
#include "ModelFixtureWriter.h"
#include "ModelFixtures.h"
#include "WorstCaseFiles.h"
#include "WorstCaseSceneFiles.h"
#include "WorstCaseSweep.h"
#include "character/QXEntity.h"
#include "core/QXByteArray.h"
#include "effects/QXEffectSystem.h"
#include "model/QXMesh.h"
#include "tests/support/TempFolder.h"
#include "tests/world/StoryTestSupport.h"
#include "ui/QXLayout.h"
#include "world/QXMap.h"
#include "world/QXScene.h"
#include "world/QXSceneObj.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainObj.h"
#include "world/story/QXStory.h"

namespace {

using worstcase::repeat;

using worstcase::Files;
using worstcase::FileSets;
using worstcase::Input;
using worstcase::pump;
using worstcase::recordsLoaded;
using worstcase::sceneObjs;
using worstcase::sweepInputs;
using worstcase::Switch;

// A mesh whose one collision chunk is a grid of side x side quads: 2 x side^2
// triangles over (side + 1)^2 vertices.
std::string collisionMesh(int side)
{
    modelfix::Mesh mesh;
    modelfix::MeshChunk ground;
    ground.name = "coll.ground";
    ground.vertexCount = (side + 1) * (side + 1);
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            ground.positions.push_back(static_cast<float>(x));
            ground.positions.push_back(static_cast<float>(y));
            ground.positions.push_back(static_cast<float>((x * 7 + y * 3) % 5));
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const auto at = [&](int dx, int dy) { return static_cast<uint16_t>((y + dy) * (side + 1) + x + dx); };
            for (uint16_t index : {at(0, 0), at(1, 0), at(1, 1), at(0, 0), at(1, 1), at(0, 1)})
                ground.indices.push_back(index);
        }
    ground.indexCount = static_cast<int32_t>(ground.indices.size());
    mesh.chunks.push_back(ground);
    return modelfix::writeMesh(mesh);
}

}  // namespace

// Every record of a scene adds its mesh's collision triangles to the scene's
// picking tree: records of one shared mesh multiply it (250 records of a
// mesh of 100,000 triangles took 1.45 GB). The units: records times the
// mesh's triangles.
TEST(WorstCaseScenes, PickingTreeOverASharedMesh)
{
    story_test::StoryEngine engine;
    Switch tree(QXSceneObj::sInitSceneTree, true);
    FileSets sets(engine);
    constexpr int kSide = 70;  // 9,800 triangles
    const std::string mesh = collisionMesh(kSide);
    const auto make = [&](int records) {
        return sets.add({{"coll.mesh", mesh},
                         {"s.scene", "<scene><sceneWidth>4096</sceneWidth><sceneHeight>4096</sceneHeight>" +
                                         sceneObjs("@/coll.mesh", records) + "</scene>"}},
                        2.0 * kSide * kSide * records);
    };
    const auto load = [&](const std::string& data) {
        const std::string folder = sets.serve(data);
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->setSceneFile(folder + "s.scene");
        const bool loaded = pump(engine, [&] { return scene->isInited() && scene->getSceneObjSize() > 0; }) &&
                            pump(engine, [&] { return recordsLoaded(*scene, scene->getSceneObjSize()); });
        engine.frame();
        scene.reset();
        engine.endFrame();
        return loaded;
    };
    sweepInputs(
        "scene picking tree", 10, [&](std::size_t records) { return make(static_cast<int>(records)); }, load);
}

namespace {

// A terrain of cols x 1 chunks of 32 cells as the engine writes its one
// block ("0_0.terrain", every chunk in it).
std::string terrainBlock(int cols)
{
    TempFolder temp;
    std::unique_ptr<QXTerrain> terrain(QXTerrain::createObj());
    EXPECT_TRUE(terrain->initWithSize(cols, 1, 32, 16, cols, true));
    EXPECT_TRUE(QXTerrainObj::saveBlocks(terrain.get(), temp.folder()));
    std::ifstream in(temp.file("0_0.terrain"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A path-finding map of width x height units in cells of 32.
std::string mapFile(int width, int height)
{
    QXMap map;
    EXPECT_TRUE(map.initWithEmpty(static_cast<float>(width), static_cast<float>(height), 32.0f, 32.0f));
    QXByteArray bytes;
    EXPECT_TRUE(map.writeByteArray(bytes));
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.getPosition());
}

}  // namespace

// A scene file with what it names: terrain chunks in their block, the map,
// and records of a mesh; n chunks, ten records a chunk.
TEST(WorstCaseScenes, SceneWithItsFiles)
{
    story_test::StoryEngine engine;
    FileSets sets(engine);
    const std::string cube = modelfix::writeMesh(modelfix::cubeMesh());
    const auto make = [&](std::size_t chunks) {
        const int cols = static_cast<int>(chunks);
        return sets.add({{"0_0.terrain", terrainBlock(cols)},
                         {"s.map", mapFile(cols * 32 * 16, 32 * 16)},
                         {"cube.mesh", cube},
                         {"s.scene", "<scene><terrain col=\"" + std::to_string(cols) +
                                         "\" row=\"1\" tile=\"32\" tileSize=\"16\" exportSize=\"" +
                                         std::to_string(cols) + "\"><texture>g.png</texture></terrain>" +
                                         "<map>s.map</map>" + sceneObjs("@/cube.mesh", 10 * cols) + "</scene>"}});
    };
    const auto load = [&](const std::string& data) {
        const std::string folder = sets.serve(data);
        const std::string url = folder + "s.scene";
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->setSceneFile(url);
        const bool loaded = pump(engine, [&] { return scene->isInited() && scene->getScenePercent() == 1.0f; }) &&
                            pump(engine, [&] { return recordsLoaded(*scene, scene->getSceneObjSize()); });
        engine.frame();
        scene.reset();
        engine.endFrame();
        QXTerrain::releaseTerrain(url);
        return loaded;
    };
    sweepInputs("scene with its files", 4, make, load);
}

// An effect and the particle files it names, each particle file its own.
TEST(WorstCaseScenes, EffectWithItsParticleFiles)
{
    story_test::StoryEngine engine;
    FileSets sets(engine);
    const bool packs = QXEffectSystem::sLoadUsePack;
    QXEffectSystem::sLoadUsePack = false;
    const std::string particle =
        "<particle><quota>30</quota>" +
        repeat(
            "<affector type=\"linear_force\"><interpolation>1</interpolation><controller time=\"0\">"
            "<force_vector>0,0,-50</force_vector></controller></affector>",
            20) +
        "</particle>";
    const auto make = [&](std::size_t count) {
        Files files;
        std::string effect = "<effect duration=\"1\">";
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = "p" + std::to_string(i) + ".particle";
            files[name] = particle;
            effect += "<particle file=\"@/" + name + "\" name=\"P\" group=\"g\"/>";
        }
        files["e.effect"] = effect + "</effect>";
        return sets.add(std::move(files));
    };
    const auto load = [&](const std::string& data) {
        const std::string folder = sets.serve(data);
        std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
        effect->setEffect(folder + "e.effect", true);
        const bool loaded = pump(engine, [&] { return effect->isInited(); });
        engine.frames(4);
        effect.reset();
        engine.endFrame();
        return loaded;
    };
    sweepInputs("effect with its particle files", 60, make, load);
    QXEffectSystem::sLoadUsePack = packs;
}

// A story of roles dressed in the mesh it names, each wearing an effect,
// and of layouts shown as it starts.
TEST(WorstCaseScenes, StoryWithItsRolesAndLayouts)
{
    story_test::StoryEngine engine;
    FileSets sets(engine);
    const bool packs = QXEffectSystem::sLoadUsePack;
    QXEffectSystem::sLoadUsePack = false;
    QXStoryManager::instance()->init(nullptr, nullptr);
    const std::string layout =
        "<component name=\"top\">" +
        repeat("<component name=\"c\" type=\"component\" x=\"1\" y=\"2\" width=\"30\" height=\"20\"/>", 20) +
        "</component>";
    const auto make = [&](std::size_t nodes) {
        Files files{{"cube.mesh", modelfix::writeMesh(modelfix::cubeMesh())},
                    {"glow.effect", "<effect duration=\"0\"/>"}};
        std::string story = "<story duration=\"2\">";
        for (std::size_t i = 0; i < nodes; ++i) {
            const std::string ui = "l" + std::to_string(i) + ".xml";
            files[ui] = layout;
            story +=
                "<node name=\"r\" type=\"role\" files=\"@/cube.mesh\" binds=\"@/glow.effect\">"
                "<event type=\"appear\" time=\"0\" pos=\"1,2,0\"/></node>"
                "<node name=\"u\" type=\"ui\" animset=\"@/" +
                ui + "\"><event type=\"appear\" time=\"0\"/></node>";
        }
        files["s.story"] = story + "</story>";
        return sets.add(std::move(files));
    };
    const auto load = [&](const std::string& data) {
        const std::string folder = sets.serve(data);
        std::unique_ptr<QXStory> story(QXStory::createObj());
        story->setStory(folder + "s.story");
        if (!pump(engine, [&] { return story->isInited(); }))
            return false;
        story->start();
        engine.frame(0.0f);
        for (int frame = 0; frame < 4; ++frame)
            engine.step();
        const bool made = story->getNodeCount() > 0;
        story.reset();
        engine.endFrame();
        return made;
    };
    sweepInputs("story with its roles and layouts", 50, make, load);
    QXEffectSystem::sLoadUsePack = packs;
}

// A layout whose widgets each show a picture of their own.
TEST(WorstCaseScenes, LayoutWithItsPictures)
{
    story_test::StoryEngine engine;
    FileSets sets(engine);
    const std::string picture = modelfix::writeSolidPng(64, 64, 200, 100, 50, 255);
    const auto make = [&](std::size_t widgets) {
        Files files;
        std::string layout = "<component name=\"top\">";
        for (std::size_t i = 0; i < widgets; ++i) {
            const std::string name = "p" + std::to_string(i) + ".png";
            files[name] = picture;
            layout +=
                "<component name=\"c\" type=\"component\" width=\"64\" height=\"64\" skinNormal=\"@/" + name + "\"/>";
        }
        files["l.xml"] = layout + "</component>";
        return sets.add(std::move(files));
    };
    const auto load = [&](const std::string& data) {
        const std::string folder = sets.serve(data);
        QXLayout* layout = QXLayout::createObj();
        layout->setLayout(folder + "l.xml");
        const bool built = pump(engine, [&] { return layout->numChildren() > 0; });
        engine.frames(4);
        layout->dispose();
        engine.endFrame();
        return built;
    };
    sweepInputs("layout with its pictures", 100, make, load);
}
