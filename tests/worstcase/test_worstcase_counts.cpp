// The worst-case sweep's caches sized by a second file's count: what one
// file's objects keep for each unit of another file they show (a drawn
// chunk's skin arrays for a skeleton's frames, a scene record's entity for
// its mesh's chunks, a record's lamp colours for its mesh's vertices),
// measured at two sizes of that second count, four times apart. The cost
// may grow with the second count only as its row under "Total budgets" in
// docs/LIMITS.md says.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FixturePng.h"
#include "ModelFixtureWriter.h"
#include "WorstCaseSceneFiles.h"
#include "WorstCaseSweep.h"
#include "core/QXByteArray.h"
#include "display/QXRenderStateStack.h"
#include "model/QXMesh.h"
#include "model/QXObj3D.h"
#include "model/QXRenderChunk.h"
#include "model/QXSkeleton.h"
#include "render/QXContext.h"
#include "render/null/NullContext.h"
#include "render/scene/QXEntityDrawState.h"
#include "render/scene/QXMeshPasses.h"
#include "render/scene/RenderSceneModule.h"
#include "tests/support/TestModules.h"
#include "world/QXScene.h"
#include "world/QXSceneObj.h"

namespace {

using worstcase::FileSets;
using worstcase::Input;
using worstcase::pump;
using worstcase::recordsLoaded;
using worstcase::scale;
using worstcase::sceneObjs;
using worstcase::sweepInputs;

std::shared_ptr<QXByteArray> bytesOf(const std::string& data)
{
    auto bytes = std::make_shared<QXByteArray>();
    bytes->init(static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), bytes->data());
    return bytes;
}

// Reads a model file whole by its own load steps.
template <typename Model>
bool readWhole(Model& model, const std::string& data, const std::string& url)
{
    if (!model.readHeader(bytesOf(data), url, ""))
        return false;
    for (std::size_t step = 0; step <= data.size() && !model.isLoaded(); ++step)
        model.loadStep();
    return model.isLoaded();
}

// A triangle chunk with normals and texture coordinates; skinned by a
// palette of `paletteBones` entries of bone 0 when that is above 0.
modelfix::MeshChunk triangleChunk(const std::string& name, int paletteBones)
{
    modelfix::MeshChunk chunk;
    chunk.name = name;
    chunk.texture = "t.png";
    chunk.vertexCount = 3;
    chunk.indexCount = 3;
    chunk.positions = {5, 0, 1, -5, 0, 3, 0, 5, 2};
    chunk.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    chunk.uv = {0, 0, 1, 0, 0, 1};
    chunk.indices = {0, 1, 2};
    if (paletteBones > 0) {
        chunk.boneIndices.assign(3, 0xFFFFFF00u);
        chunk.boneWeights.assign(3, 0xFFu);
        chunk.paletteFlag = paletteBones;
        chunk.palette.assign(static_cast<std::size_t>(paletteBones), 0);
    }
    return chunk;
}

// A mesh of `count` chunks made by make(i).
template <typename Make>
std::string meshOf(std::size_t count, const Make& make)
{
    modelfix::Mesh mesh;
    const float box[6] = {-5, 0, 1, 5, 5, 3};
    std::copy(box, box + 6, mesh.box);
    for (std::size_t i = 0; i < count; ++i)
        mesh.chunks.push_back(make(i));
    return modelfix::writeMesh(mesh);
}

// A skeleton of one bone of `frames` frame numbers (4 bytes a frame, the
// fewest bytes a frame takes).
std::string countingSkeleton(int32_t frames)
{
    modelfix::Skeleton skeleton;
    modelfix::Bone bone;
    bone.name = "count";
    bone.frameCount = frames;
    bone.hasFrameInts = true;
    bone.frameInts.resize(static_cast<std::size_t>(frames));
    skeleton.bones.push_back(bone);
    return modelfix::writeSkeleton(skeleton);
}

}  // namespace

// A drawn chunk keeps skin arrays for the poses it was drawn with: a mesh of
// 80 chunks of 32 palette bones, drawn for 15 frames spread over a skeleton
// of n and 4n frames. A slot for every frame of the skeleton in every chunk
// took 493 MB for a 1 MB skeleton of 262,144 frames; the cache now keeps a
// few poses a chunk, and the skeleton's frames cost only the skeleton. The
// units: the bytes of the mesh and of the skeleton.
TEST(WorstCaseSecondCounts, SkinCacheByASkeletonsFrames)
{
    registerRenderSceneModule(testModules());
    NullContext context(64, 64);
    QXContext::frameEnded = false;
    const std::string mesh = meshOf(80, [](std::size_t i) { return triangleChunk("c" + std::to_string(i), 32); });
    const auto load = [&](const std::string& data) {
        const int32_t frames = std::stoi(data);
        QXMesh model;
        QXSkeleton skeleton;
        if (!readWhole(model, mesh, "m/skinned.mesh") ||
            !readWhole(skeleton, countingSkeleton(frames), "m/skinnedcount.skeleton"))
            return false;
        std::unique_ptr<QXTexture> texture(context.createTexture(4, 4, QXContext::TEXTURE_BGRA, false, false, nullptr));
        QXObj3D object;
        std::vector<std::unique_ptr<QXRenderChunk>> chunks;
        QXEntityDrawState entity;
        entity.object = &object;
        entity.mesh = &model;
        entity.skeleton = &skeleton;
        for (std::size_t i = 0; i < model.chunks.size(); ++i) {
            chunks.push_back(std::make_unique<QXRenderChunk>());
            chunks.back()->chunkIndex = static_cast<int>(i);
            chunks.back()->texture.reset(texture.get());
            entity.renderChunks.push_back(chunks.back().get());
        }
        QXRenderStateStack stack;
        bool posed = true;
        for (int frame = 0; frame < 15; ++frame) {
            entity.frame = frame * (frames - 1) / 14;
            stack.reset();
            QXMeshPasses::renderEntityPasses(entity, &stack);
            posed = posed && chunks.front()->poseConstants != nullptr;
        }
        EXPECT_TRUE(posed) << frames << " frames";
        return posed;
    };
    sweepInputs(
        "skin cache by a skeleton's frames", 16384,
        [&](std::size_t frames) {
            return Input{std::to_string(frames),
                         static_cast<double>(mesh.size() + countingSkeleton(static_cast<int32_t>(frames)).size())};
        },
        load);
    QXContext::frameEnded = true;
}

namespace {

// A grid of side x side vertices in one chunk with normals (a lamp lights
// it), two triangles a cell.
modelfix::MeshChunk gridChunk(int side)
{
    modelfix::MeshChunk chunk;
    chunk.name = "ground";
    chunk.texture = "t.png";
    chunk.vertexCount = side * side;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            chunk.positions.insert(chunk.positions.end(), {float(x), float(y), 0.0f});
            chunk.normals.insert(chunk.normals.end(), {0.0f, 0.0f, 1.0f});
            chunk.uv.insert(chunk.uv.end(), {float(x) / float(side), float(y) / float(side)});
        }
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const auto at = [&](int dx, int dy) { return static_cast<uint16_t>((y + dy) * side + x + dx); };
            for (uint16_t index : {at(0, 0), at(1, 0), at(1, 1), at(0, 0), at(1, 1), at(0, 1)})
                chunk.indices.push_back(index);
        }
    chunk.indexCount = static_cast<int32_t>(chunk.indices.size());
    return chunk;
}

// Loads the scene of a set through the queue until every record has its
// entity with its mesh read, then takes it down.
bool loadScene(story_test::StoryEngine& engine, FileSets& sets, const std::string& data)
{
    const std::string folder = sets.serve(data);
    std::unique_ptr<QXScene> scene(QXScene::createObj());
    const bool loaded = [&] {
        // The engine here builds no pictures: each texture's failure is a line.
        worstcase::QuietStdout quiet;
        scene->setSceneFile(folder + "s.scene");
        const bool read = pump(engine, [&] { return scene->isInited() && scene->getSceneObjSize() > 0; }) &&
                          pump(engine, [&] { return recordsLoaded(*scene, scene->getSceneObjSize()); });
        engine.frame();
        return read;
    }();
    EXPECT_TRUE(loaded) << data;
    scene.reset();
    engine.endFrame();
    return loaded;
}

std::string sceneOf(const std::string& body)
{
    return "<scene><sceneWidth>4096</sceneWidth><sceneHeight>4096</sceneHeight>" + body + "</scene>";
}

}  // namespace

// Every record of a scene makes an entity of its mesh, and every entity a
// render chunk (its textures, its pose, its stream) for each chunk of the
// mesh it draws: records of one shared mesh multiply its chunks. 40
// records of a mesh of n and 4n chunks. The units: records times the
// mesh's drawn chunks.
TEST(WorstCaseSecondCounts, SceneRecordsByAMeshsChunks)
{
    story_test::StoryEngine engine;
    FileSets sets(engine);
    constexpr int kRecords = 40;
    const std::string texture = modelfix::writeSolidPng(4, 4, 200, 100, 50, 255);
    sweepInputs(
        "scene records by a mesh's chunks", 100,
        [&](std::size_t chunks) {
            const std::string mesh =
                meshOf(chunks, [](std::size_t i) { return triangleChunk("c" + std::to_string(i), 0); });
            return sets.add(
                {{"m.mesh", mesh}, {"t.png", texture}, {"s.scene", sceneOf(sceneObjs("@/m.mesh", kRecords))}},
                double(kRecords) * double(chunks));
        },
        [&](const std::string& data) { return loadScene(engine, sets, data); });
}

// A record a lamp reaches keeps the lamp's colour for every vertex of its
// mesh (four floats each), baked as the mesh arrives: records of one shared
// mesh multiply its vertices. 40 records of a one-chunk mesh of n and 4n
// vertices, under a lamp that reaches all of them. The units: records times
// the mesh's vertices.
TEST(WorstCaseSecondCounts, LampColoursByAMeshsVertices)
{
    story_test::StoryEngine engine;
    FileSets sets(engine);
    worstcase::Switch bake(QXSceneObj::sInitLightBake, true);
    constexpr int kRecords = 40;
    const std::string texture = modelfix::writeSolidPng(4, 4, 200, 100, 50, 255);
    const std::string lamp =
        "<lamp><name>sun</name><position>2048,2048,100</position><range>100000</range><strength>1</strength>"
        "<color>16777215</color></lamp>";
    sweepInputs(
        "scene records lit by a mesh's vertices", 1024,
        [&](std::size_t vertices) {
            int side = 2;
            while (std::size_t(side + 1) * std::size_t(side + 1) <= vertices)
                ++side;
            const std::string mesh = meshOf(1, [&](std::size_t) { return gridChunk(side); });
            return sets.add({{"m.mesh", mesh},
                             {"t.png", texture},
                             {"s.scene", sceneOf(lamp + sceneObjs("@/m.mesh", kRecords, "<openBake>1</openBake>"))}},
                            double(kRecords) * double(side) * double(side));
        },
        [&](const std::string& data) { return loadScene(engine, sets, data); });
}
