// Scene objects and lamps with real entities: the entity a record makes
// from its file, where it goes, the lamp light baked into its render
// chunks, the picking tree's triangles, and the lifetimes of the listeners
// that wait for the mesh.
#include "tests/character/CharacterTestSupport.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "character/QXEntity.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXRay.h"
#include "core/QXVector4.h"
#include "display/QXSprite.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "model/QXMovable.h"
#include "model/QXRenderChunk.h"
#include "render/scene/QXEntityDrawState.h"
#include "world/QXLamp.h"
#include "world/QXLampBake.h"
#include "world/QXOctree.h"
#include "world/QXScene.h"
#include "world/QXSceneObj.h"
#include "world/QXSceneObjHost.h"
#include "world/QXSceneTree.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/WorldModule.h"

namespace {

using character_test::CharacterEngine;

// The part of a scene its objects use: an octree, a picking tree, lamps and
// an offset in the world.
class FakeScene : public QXObject, public QXSceneObjHost {
public:
    explicit FakeScene(std::size_t maxTriangles = QXSceneTree::kMaxTriangles) : tree(maxTriangles) {}
    QXOctree* getOctree() override { return &octree; }
    QXSceneTree* getSceneTree() override { return &tree; }
    std::vector<QXLamp*> getLamps() override { return lamps; }
    float getSceneX() const override { return x; }
    float getSceneY() const override { return y; }

    QXOctree octree;
    QXSceneTree tree;
    std::vector<QXLamp*> lamps;
    float x = 0.0f;
    float y = 0.0f;
};

// Triangles held under a node of the picking tree.
int triangleCount(const QXSceneTree::Node& node)
{
    int n = static_cast<int>(node.getVertices().size() / 3);
    for (const QXSceneTree::Node* child : node.getChildren())
        n += triangleCount(*child);
    return n;
}

int triangleCount(const QXSceneTree& tree)
{
    return triangleCount(tree.root());
}

// The cube fixture with one more drawn chunk that carries a second set of
// texture coordinates (a light-mapped chunk).
std::string roomMesh()
{
    modelfix::Mesh mesh = modelfix::cubeMesh();
    modelfix::MeshChunk baked;
    baked.name = "baked";
    baked.texture = "body.png";
    baked.vertexCount = 3;
    baked.indexCount = 3;
    baked.positions = {0, 0, 5, 1, 0, 5, 0, 1, 5};
    baked.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    baked.uv = {0, 0, 1, 0, 0, 1};
    baked.uv2 = {0, 0, 1, 0, 0, 1};
    baked.indices = {0, 1, 2};
    mesh.chunks.push_back(baked);
    return modelfix::writeMesh(mesh);
}

class SceneObjectTest : public ::testing::Test {
protected:
    SceneObjectTest()
    {
        registerWorldModule(testModules());
        engine.serve("m/room.mesh", roomMesh());
        savedTree = QXSceneObj::sInitSceneTree;
        savedBake = QXSceneObj::sInitLightBake;
    }
    ~SceneObjectTest() override
    {
        QXSceneObj::sInitSceneTree = savedTree;
        QXSceneObj::sInitLightBake = savedBake;
    }

    // A record of the room mesh at position, scale 2.
    static std::unique_ptr<QXSceneObj> room(const QXVector3& position)
    {
        std::unique_ptr<QXSceneObj> record(QXSceneObj::createObj());
        record->file = "m/room.mesh";
        record->position = position;
        record->scale.setVal(2.0f, 2.0f, 2.0f);
        return record;
    }

    // Runs frames until the record's entity has its mesh read.
    bool loaded(QXSceneObj& record)
    {
        return engine.pumpUntil([&] {
            auto* entity = dynamic_cast<QXEntity*>(record.obj.get());
            return entity && entity->getMesh() && entity->getMesh()->isLoaded();
        });
    }

    CharacterEngine engine;
    FakeScene scene;
    QXSprite layer;
    bool savedTree = false;
    bool savedBake = true;
};

// Rule of one lamp at a point with a unit normal.
float lampFactor(const QXLamp& lamp, const QXVector3& p, const QXVector3& n)
{
    const float lx = lamp.position.x - p.x, ly = lamp.position.y - p.y, lz = lamp.position.z - p.z;
    const float d = std::sqrt(lx * lx + ly * ly + lz * lz);
    if (d >= static_cast<float>(lamp.range) || d == 0.0f)
        return 0.0f;
    const float facing = std::max(0.0f, std::min(1.0f, (n.x * lx + n.y * ly + n.z * lz) / d));
    return (1.0f - d / static_cast<float>(lamp.range)) * facing * lamp.strength;
}

TEST_F(SceneObjectTest, RecordMakesItsEntityFromAMeshFile)
{
    struct Case {
        const char* what;
        std::string name;
        std::string file;
        bool editor;
        int type;
        bool entity;
    };
    const Case cases[] = {
        {"plain object", "rock", "m/room.mesh", false, QXSceneObj::OBJ_NORMAL, true},
        {"self-glowing", "torch", "m/room.mesh", false, QXSceneObj::OBJ_SELFGLOW, true},
        {"wall in the editor", "wall", "m/room.mesh", true, QXSceneObj::OBJ_WALL, true},
        {"not a mesh", "rock", "m/room.txt", false, QXSceneObj::OBJ_NORMAL, false},
        {"floor outside the editor", "yard.floor", "m/room.mesh", false, QXSceneObj::OBJ_NORMAL, false},
        {"floor in the editor", "floor_1", "m/room.mesh", true, QXSceneObj::OBJ_NORMAL, true},
        {"floor_ inside the name", "xfloor_1", "m/room.mesh", false, QXSceneObj::OBJ_NORMAL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeScene here;
        QXSprite editorLayer;
        auto record = room(QXVector3(10.0f, 20.0f, 3.0f));
        record->name = c.name;
        record->file = c.file;
        record->type = c.type;
        record->showShadow = true;
        record->receiveShadow = false;
        record->openReflection = true;
        record->specular = true;
        record->texture = "stone";
        record->uvtrans = "0.5,0.5,0.25,0";
        record->color = QXColor{0.5f, 0.25f, 1.0f, 0.3f};
        record->initWithScene(&here, &editorLayer, c.editor);
        auto* entity = dynamic_cast<QXEntity*>(record->obj.get());
        ASSERT_EQ(entity != nullptr, c.entity);
        if (!entity)
            continue;
        const bool lit = c.type != QXSceneObj::OBJ_SELFGLOW;
        EXPECT_EQ(entity->getMeshUrl().empty() ? entity->pendingMeshUrl : entity->getMeshUrl(), "m/room.mesh");
        EXPECT_EQ(entity->lighting, lit);
        EXPECT_EQ(entity->cameraLamp, lit);
        EXPECT_TRUE(entity->showShadow);
        EXPECT_FALSE(entity->receiveShadow);
        EXPECT_TRUE(entity->openReflection);
        EXPECT_TRUE(entity->specular);
        EXPECT_EQ(entity->getSkinMtrl(), "stone");
        EXPECT_EQ(entity->getUVtransform(), "0.5,0.5,0.25,0");
        EXPECT_EQ(entity->getIntData("type"), c.type);
        EXPECT_EQ(entity->touchable, c.editor || c.type == QXSceneObj::OBJ_WALL);
        EXPECT_EQ(entity->name, c.name);
        EXPECT_EQ(entity->getPositionY(), 20.0f);
        EXPECT_EQ(entity->getScaleZ(), 2.0f);
        EXPECT_EQ(entity->color.b, 1.0f);
        EXPECT_EQ(entity->color.a, 1.0f) << "the record's alpha is not used";
        // The draw reads the camera lamp through the entity's description.
        QXEntityDrawState state;
        entity->describe(state);
        EXPECT_EQ(state.acceptFogLamp, lit);
        EXPECT_FALSE(state.receiveShadow);

        // Placed once the mesh object arrives: in the editor layer, else in
        // the scene's octree.
        ASSERT_TRUE(loaded(*record));
        EXPECT_EQ(entity->getParent(), c.editor ? static_cast<QXDisplayContainer*>(&editorLayer)
                                                : static_cast<QXDisplayContainer*>(&here.octree));
        // update pushes later changes, without a new mesh.
        record->type = QXSceneObj::OBJ_SELFGLOW;
        record->receiveShadow = true;
        record->update();
        EXPECT_FALSE(entity->lighting);
        EXPECT_FALSE(entity->cameraLamp);
        EXPECT_TRUE(entity->receiveShadow);
        EXPECT_EQ(entity->getMeshUrl(), "m/room.mesh");
    }
}

TEST_F(SceneObjectTest, AnAdoptedEntityKeepsItsOwnMeshAndSwitches)
{
    auto record = room(QXVector3(0.0f, 0.0f, 0.0f));
    record->type = QXSceneObj::OBJ_TRANSPARENT;
    QXEntity* own = QXEntity::createObj();
    own->setMesh("m/cube.mesh");
    own->setPosition(7.0f, 8.0f, 9.0f);
    own->setLighting(true);
    record->obj = own;
    record->initWithScene(&scene, &layer, false);
    EXPECT_EQ(record->obj.get(), own);
    EXPECT_EQ(own->getIntData("type"), QXSceneObj::OBJ_TRANSPARENT);
    EXPECT_TRUE(own->touchable);
    EXPECT_EQ(own->getPositionX(), 7.0f);
    EXPECT_TRUE(own->lighting);
    ASSERT_TRUE(engine.pumpUntil([&] { return own->getMesh() && own->getMesh()->isLoaded(); }));
    EXPECT_EQ(own->getMeshUrl(), "m/cube.mesh");
    EXPECT_EQ(own->getParent(), &scene.octree) << "still attached";
}

TEST_F(SceneObjectTest, LampsAreBakedIntoTheRenderChunks)
{
    scene.x = 1000.0f;
    scene.y = -500.0f;
    QXLamp lamp;
    // World position 4 units above the middle of the cube's top face.
    lamp.position.setVal(1100.0f, -500.0f, 8.0f);
    lamp.color = QXColor{1.0f, 0.5f, 0.25f, 1.0f};
    lamp.range = 10;
    lamp.strength = 2.0f;
    QXLamp far;
    far.position.setVal(0.0f, 0.0f, 0.0f);
    scene.lamps = {&far, &lamp};

    auto record = room(QXVector3(100.0f, 0.0f, 0.0f));
    record->initWithScene(&scene, &layer, false);
    ASSERT_TRUE(loaded(*record));
    engine.frame();
    ASSERT_EQ(record->mLamps.size(), 1u) << "only the lamp whose range reaches the box";
    EXPECT_EQ(record->mLamps[0].get(), &lamp);
    auto* entity = dynamic_cast<QXEntity*>(record->obj.get());
    ASSERT_NE(entity, nullptr);
    ASSERT_TRUE(entity->chunksBuilt);
    const QXMesh* mesh = entity->getMesh();

    // Every vertex of every lit chunk against the rule: positions scaled by
    // 2 and moved by the record's position and the scene's offset; normals
    // of unit length whatever the scale.
    int litVertices = 0, checkedChunks = 0;
    for (QXRenderChunk* renderChunk : entity->renderChunks) {
        if (renderChunk->chunkIndex < 0) {
            EXPECT_TRUE(renderChunk->vertexStream.empty()) << "ribbon";
            continue;
        }
        const QXChunk* chunk = mesh->chunks[static_cast<std::size_t>(renderChunk->chunkIndex)];
        if (chunk->normals.empty() || !chunk->uv2.empty()) {
            EXPECT_TRUE(renderChunk->vertexStream.empty()) << chunk->name;
            continue;
        }
        ++checkedChunks;
        ASSERT_EQ(renderChunk->vertexStream.size(), static_cast<std::size_t>(chunk->vertexCount) * 4) << chunk->name;
        for (int v = 0; v < chunk->vertexCount; ++v) {
            const float* p = &chunk->positions[static_cast<std::size_t>(v) * 3];
            const float* n = &chunk->normals[static_cast<std::size_t>(v) * 3];
            const QXVector3 world(2 * p[0] + 1100.0f, 2 * p[1] - 500.0f, 2 * p[2]);
            const float f = lampFactor(lamp, world, QXVector3(n[0], n[1], n[2]));
            const float* out = &renderChunk->vertexStream[static_cast<std::size_t>(v) * 4];
            EXPECT_NEAR(out[0], f, 1e-5) << chunk->name << " " << v;
            EXPECT_NEAR(out[1], 0.5f * f, 1e-5);
            EXPECT_NEAR(out[2], 0.25f * f, 1e-5);
            EXPECT_EQ(out[3], 0.0f);
            litVertices += f > 0.0f ? 1 : 0;
        }
    }
    EXPECT_EQ(checkedChunks, 2) << "the body and the drawn collision chunk";
    // Under the lamp only upward faces are lit: the body's top (z 4) and the
    // wall quad (z 2); the sides and the bottom face away.
    EXPECT_EQ(litVertices, 4 + 4);

    // The scene's bake again with the lamp out of reach empties the colours;
    // back in reach fills them.
    lamp.position.setVal(5000.0f, 0.0f, 0.0f);
    QXLampBake::bakeSceneObj(record.get(), scene.lamps);
    EXPECT_TRUE(record->mLamps.empty());
    for (QXRenderChunk* renderChunk : entity->renderChunks)
        EXPECT_TRUE(renderChunk->vertexStream.empty());
    lamp.position.setVal(1100.0f, -500.0f, 8.0f);
    QXLampBake::bakeSceneObj(record.get(), scene.lamps);
    EXPECT_EQ(record->mLamps.size(), 1u);
    EXPECT_FALSE(entity->renderChunks[0]->vertexStream.empty());

    // Self-glowing objects take no lamp light and lose what they had.
    record->type = QXSceneObj::OBJ_SELFGLOW;
    QXLampBake::bakeSceneObj(record.get(), scene.lamps);
    EXPECT_TRUE(record->mLamps.empty());
    for (QXRenderChunk* renderChunk : entity->renderChunks)
        EXPECT_TRUE(renderChunk->vertexStream.empty());
}

TEST_F(SceneObjectTest, WithoutTheBakeSwitchNothingIsBakedUntilTheSceneBakes)
{
    QXSceneObj::sInitLightBake = false;
    QXLamp lamp;
    lamp.position.setVal(0.0f, 0.0f, 8.0f);
    lamp.range = 10;
    scene.lamps = {&lamp};
    auto record = room(QXVector3(0.0f, 0.0f, 0.0f));
    record->initWithScene(&scene, &layer, false);
    ASSERT_TRUE(loaded(*record));
    engine.frame();
    auto* entity = dynamic_cast<QXEntity*>(record->obj.get());
    ASSERT_NE(entity, nullptr);
    for (QXRenderChunk* renderChunk : entity->renderChunks)
        EXPECT_TRUE(renderChunk->vertexStream.empty());
    QXSceneObj::sInitLightBake = true;
    QXLampBake::bakeSceneObj(record.get(), scene.lamps);
    EXPECT_FALSE(entity->renderChunks[0]->vertexStream.empty());
}

TEST_F(SceneObjectTest, CollisionTrianglesEnterThePickingTreeOnce)
{
    QXSceneObj::sInitSceneTree = true;
    scene.x = 1000.0f;
    scene.tree.setCenter(QXVector3(1000.0f, 0.0f, 0.0f));
    scene.tree.setChildOffset(QXVector3(256.0f, 256.0f, 256.0f));
    auto record = room(QXVector3(50.0f, 0.0f, 10.0f));
    record->initWithScene(&scene, &layer, false);
    ASSERT_TRUE(loaded(*record));
    engine.frame();
    // "coll.floor" and the drawn "wall.coll", two triangles each.
    EXPECT_EQ(triangleCount(scene.tree), 4);
    EXPECT_TRUE(record->hasTreeTriangles());
    // The floor quad at local z 0 lies at world z 10 under (1050, 0).
    QXRay ray;
    ray.orig.setVal(1051.0f, 1.0f, 100.0f);
    ray.dir.setVal(0.0f, 0.0f, -1.0f);
    QXVector4 result(0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(scene.tree.intersectRay(ray, result));
    EXPECT_NEAR(result.w, 100.0f - 12.0f, 1e-3) << "the wall quad at local z 1, scaled by 2, is nearest";

    // Bakes and lamp changes never add the same triangles again.
    QXLamp lamp;
    lamp.position.setVal(1050.0f, 0.0f, 20.0f);
    lamp.range = 30;
    scene.lamps = {&lamp};
    for (int i = 0; i < 3; ++i)
        QXLampBake::bakeSceneObj(record.get(), scene.lamps);
    engine.frame();
    EXPECT_EQ(triangleCount(scene.tree), 4);
    EXPECT_FALSE(dynamic_cast<QXEntity*>(record->obj.get())->renderChunks[0]->vertexStream.empty());

    // A second object adds its own.
    auto other = room(QXVector3(-50.0f, 0.0f, 0.0f));
    other->initWithScene(&scene, &layer, false);
    ASSERT_TRUE(loaded(*other));
    engine.frame();
    EXPECT_EQ(triangleCount(scene.tree), 8);
}

// Every record of a mesh adds all its triangles: a record that would pass
// the tree's bound is left out of picking whole (one line says so), and the
// records already in still answer rays.
TEST_F(SceneObjectTest, RecordsPastThePickingTreesBoundAreLeftOut)
{
    QXSceneObj::sInitSceneTree = true;
    FakeScene bounded(10);
    bounded.tree.setCenter(QXVector3(0.0f, 0.0f, 0.0f));
    bounded.tree.setChildOffset(QXVector3(256.0f, 256.0f, 256.0f));
    testing::internal::CaptureStdout();
    std::vector<std::unique_ptr<QXSceneObj>> records;
    for (float x : {0.0f, 100.0f, 200.0f}) {
        records.push_back(room(QXVector3(x, 0.0f, 10.0f)));
        records.back()->initWithScene(&bounded, &layer, false);
        ASSERT_TRUE(loaded(*records.back()));
        engine.frame();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(triangleCount(bounded.tree), 8) << "two rooms of four triangles";
    EXPECT_EQ(bounded.tree.triangleCount(), 8u);
    EXPECT_NE(out.find("SCENE_TREE: m/room.mesh: 4 triangles would pass the 10"), std::string::npos) << out;
    for (const auto& [x, hit] : {std::pair<float, bool>{1.0f, true}, {101.0f, true}, {201.0f, false}}) {
        QXRay ray;
        ray.orig.setVal(x, 1.0f, 100.0f);
        ray.dir.setVal(0.0f, 0.0f, -1.0f);
        QXVector4 result(0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(bounded.tree.intersectRay(ray, result), hit) << x;
    }
    for (auto& record : records)
        record.reset();
}

// The same with a real scene as the host: the entity joins the scene's
// octree, its triangles its picking tree, and the scene's own bake neither
// adds them again nor skips the render chunks.
TEST_F(SceneObjectTest, ARealSceneHostsItsObjects)
{
    QXSceneObj::sInitSceneTree = true;
    std::unique_ptr<QXScene> owner(QXScene::createObj());
    QXScene& host = *owner;
    host.initWithEmpty(2, 2, 8, 32, 32);
    ASSERT_NE(host.getSceneTree(), nullptr);
    auto record = room(QXVector3(100.0f, 100.0f, 10.0f));
    QXSceneObj& placed = *record;
    placed.initWithScene(&host, host.getSceneObjLayer(), false);
    host.listSceneObj(record.release());
    ASSERT_TRUE(loaded(placed));
    engine.frame();
    QXObj3D* entity = placed.obj.get();
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->getParent(), static_cast<QXDisplayContainer*>(host.getOctree()));
    EXPECT_EQ(triangleCount(*host.getSceneTree()), 4);

    QXLamp* lamp = host.addLamp(nullptr);
    ASSERT_NE(lamp, nullptr);
    lamp->position.setVal(100.0f, 100.0f, 20.0f);
    lamp->range = 30;
    host.genLightBake();
    host.genLightBake();
    engine.frame();
    EXPECT_EQ(triangleCount(*host.getSceneTree()), 4);
    EXPECT_FALSE(dynamic_cast<QXEntity*>(entity)->renderChunks[0]->vertexStream.empty());
}

// A record's bake is its mesh's vertices times the lamps that reach it,
// counted before any vertex is lit against what the scene's bakes may do
// together: hundreds of records under hundreds of lamps made a frame of
// many seconds as their meshes arrived. A record past it stays unlit, with
// one line; a smaller one after it is still lit.
TEST_F(SceneObjectTest, RecordBakesPastTheScenesBoundStayUnlit)
{
    modelfix::Mesh wide;
    modelfix::MeshChunk chunk;
    chunk.name = "wide";
    chunk.texture = "body.png";
    chunk.vertexCount = 2100;
    chunk.indexCount = 3;
    for (int v = 0; v < chunk.vertexCount; ++v) {
        chunk.positions.insert(chunk.positions.end(), {static_cast<float>(v % 10), static_cast<float>(v / 10), 0.0f});
        chunk.normals.insert(chunk.normals.end(), {0.0f, 0.0f, 1.0f});
        chunk.uv.insert(chunk.uv.end(), {0.0f, 0.0f});
    }
    chunk.indices = {0, 1, 2};
    wide.chunks.push_back(chunk);
    engine.serve("m/wide.mesh", modelfix::writeMesh(wide));

    std::unique_ptr<QXScene> owner(QXScene::createObj());
    owner->initWithEmpty(2, 2, 8, 32, 32);
    // 8,192 lamps over 2,100 vertices: 17.2 million, past the bound.
    for (std::size_t i = 0; i < QXScene::kMaxLamps; ++i) {
        QXLamp* lamp = QXLamp::createObj();
        lamp->position.setVal(100.0f, 100.0f, 20.0f);
        lamp->range = 400;
        owner->listLamp(lamp);
    }
    struct Case {
        const char* file;
        bool lit;
    };
    const Case cases[] = {{"m/wide.mesh", false}, {"m/room.mesh", true}};
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        auto record = room(QXVector3(100.0f, 100.0f, 10.0f));
        record->file = c.file;
        QXSceneObj& placed = *record;
        placed.initWithScene(owner.get(), owner->getSceneObjLayer(), false);
        owner->listSceneObj(record.release());
        ASSERT_TRUE(loaded(placed)) << c.file;
        engine.frame();
        auto* entity = dynamic_cast<QXEntity*>(placed.obj.get());
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(!entity->renderChunks[0]->vertexStream.empty(), c.lit) << c.file;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SCENE_ERROR: : the scene objects' lamps would light more than 16777216 mesh vertices in all"),
              std::string::npos)
        << out;
}

// The loaded fraction as records come and go, their entities are set,
// taken and deleted, and their meshes arrive and are read: always what a
// count of every record and chunk afresh gives, though reading it counts
// nothing.
TEST_F(SceneObjectTest, TheLoadedFractionFollowsTheRecordsAndTheirMeshes)
{
    std::unique_ptr<QXScene> owner(QXScene::createObj());
    QXScene& host = *owner;
    host.initWithEmpty(2, 2, 8, 32, 32);
    auto counted = [&] {
        int loaded = 0, total = 0;
        for (QXSceneObj* record : host.sceneObjList()) {
            QXObj3D* entity = record->obj.get();
            if (!entity)
                continue;
            ++total;
            auto* movable = dynamic_cast<QXMovable*>(entity);
            loaded += movable && movable->getMesh() && movable->getMesh()->isLoaded();
        }
        for (QXTerrainChunk* chunk : host.getTerrain()->mChunks) {
            ++total;
            loaded += chunk && chunk->isInited();
        }
        return static_cast<float>(loaded) / static_cast<float>(total);
    };
    auto agrees = [&](const char* what) { EXPECT_FLOAT_EQ(host.getScenePercent(), counted()) << what; };
    agrees("chunks only");

    engine.net.deferred = true;
    std::vector<QXSceneObj*> rooms;
    for (int i = 0; i < 3; ++i) {
        auto record = room(QXVector3(10.0f * i, 0.0f, 0.0f));
        record->initWithScene(&host, host.getSceneObjLayer(), false);
        rooms.push_back(record.get());
        host.listSceneObj(record.release());
    }
    agrees("meshes asked for");
    EXPECT_LT(host.getScenePercent(), 1.0f);
    engine.net.deferred = false;
    engine.net.finishPending();
    for (QXSceneObj* record : rooms)
        ASSERT_TRUE(loaded(*record));
    agrees("meshes read");
    EXPECT_FLOAT_EQ(host.getScenePercent(), 1.0f);

    // An entity that never loads a mesh, then deleted by the script.
    QXObj3D* plain = QXObj3D::createObj();
    ASSERT_NE(host.addSceneObj(plain), nullptr);
    agrees("an entity without a mesh");
    QXLifetime::free(plain);
    agrees("its entity deleted");

    // A record's entity replaced by one whose mesh is still on its way.
    engine.serve("m/late.mesh", roomMesh());
    engine.net.deferred = true;
    QXEntity* late = QXEntity::createObj();
    late->setMesh("m/late.mesh");
    QXWeakRef<QXObj3D> first(rooms[0]->obj.get());
    rooms[0]->obj = late;
    agrees("an entity set on a record");
    engine.net.deferred = false;
    engine.net.finishPending();
    ASSERT_TRUE(loaded(*rooms[0]));
    agrees("its mesh read");
    if (QXObj3D* old = first.get())
        QXLifetime::free(old);

    // Taken by another scene's record, deleted through the scene, deleted on
    // its own.
    std::unique_ptr<QXScene> other(QXScene::createObj());
    other->initWithEmpty(1, 1, 8, 32, 32);
    ASSERT_NE(other->addSceneObj(rooms[1]->obj.get()), nullptr);
    agrees("an entity taken by another scene");
    QXObj3D* gone = rooms[2]->obj.get();
    ASSERT_TRUE(host.delSceneObj(gone));
    QXLifetime::free(gone);
    agrees("a record deleted through the scene");
    QXLifetime::free(rooms[0]);
    agrees("a record deleted on its own");
    EXPECT_EQ(host.getSceneObjSize(), 2);
    EXPECT_FLOAT_EQ(other->getScenePercent(), 1.0f);
}

TEST_F(SceneObjectTest, ListenersLeaveWithTheRecordOrTheScene)
{
    QXSceneObj::sInitSceneTree = true;
    struct Case {
        const char* what;
        bool meshArrivedFirst;  // the mesh object is there, its records not yet read
        bool sceneGoes;         // the scene goes instead of the record
    };
    const Case cases[] = {
        {"record goes before the mesh object arrives", false, false},
        {"record goes while the mesh is read", true, false},
        {"scene goes before the mesh object arrives", false, true},
        {"scene goes while the mesh is read", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reads the mesh anew: no other holder keeps it.
        const std::string url =
            std::string("m/room") + (c.meshArrivedFirst ? "a" : "b") + (c.sceneGoes ? "s" : "r") + ".mesh";
        engine.serve(url, roomMesh());
        auto scenePtr = std::make_unique<FakeScene>();
        QXLamp lamp;
        lamp.range = 1000;
        scenePtr->lamps = {&lamp};
        // A second holder of the mesh watches it after the record's entity
        // is gone.
        QXEntity watcher;
        engine.net.deferred = true;
        auto record = room(QXVector3(0.0f, 0.0f, 0.0f));
        record->file = url;
        record->initWithScene(scenePtr.get(), &layer, false);
        watcher.setMesh(url);
        QXWeakRef<QXObj3D> entity(record->obj.get());
        ASSERT_NE(entity.get(), nullptr);
        // The request goes out; the file waits.
        engine.frame();
        ASSERT_FALSE(entity->isInited());
        if (c.meshArrivedFirst) {
            // The file arrives while the step loader does one unit of work a
            // frame: the mesh object is there, its records not yet read.
            const QXStepLoader::Clock clock = engine.stepLoader.clock;
            engine.stepLoader.clock = [t = 0]() mutable { return t += QXStepLoader::kBudgetMs; };
            engine.net.deferred = false;
            engine.net.finishPending();
            ASSERT_TRUE(engine.pumpUntil([&] { return entity->isInited(); }));
            engine.stepLoader.clock = clock;
            ASSERT_FALSE(watcher.getMesh()->isLoaded()) << "the case needs the mesh still unread";
        }
        if (c.sceneGoes)
            scenePtr.reset();
        else
            record.reset();
        engine.net.deferred = false;
        engine.net.finishPending();
        ASSERT_TRUE(engine.pumpUntil([&] { return watcher.getMesh() && watcher.getMesh()->isLoaded(); }));
        engine.frames(2);
        if (c.sceneGoes) {
            ASSERT_NE(entity.get(), nullptr) << "the record still holds its entity";
            EXPECT_FALSE(record->hasTreeTriangles());
            EXPECT_TRUE(static_cast<QXEntity*>(entity.get())->renderChunks.empty() ||
                        static_cast<QXEntity*>(entity.get())->renderChunks[0]->vertexStream.empty());
            record.reset();
        }
        EXPECT_EQ(entity.get(), nullptr) << "the record deleted its entity";
        // Only the watcher's own chunk builder may be left on the mesh, and it
        // has run: nothing listens any more.
        EXPECT_FALSE(watcher.getMesh()->hasEventListener(QXObjEvent::OBJ_LOADED));
    }
}

TEST_F(SceneObjectTest, LampMarkersAreEntitiesOwnedOnce)
{
    struct Case {
        const char* what;
        bool editor;
        std::string file;
        bool marker;
    };
    const Case cases[] = {
        {"editor with a mesh", true, "m/cube.mesh", true},
        {"outside the editor", false, "m/cube.mesh", false},
        {"editor without a mesh file", true, "m/cube.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QXSprite lampLayer;
        QXWeakRef<QXObj3D> marker;
        {
            QXLamp lamp;
            lamp.file = c.file;
            lamp.name = "lamp1";
            lamp.range = 100;
            lamp.strength = 10.0f;
            lamp.position.setVal(1.0f, 2.0f, 3.0f);
            lamp.color = QXColor{0.25f, 0.5f, 1.0f, 0.1f};
            lamp.initWithScene(&scene, &lampLayer, c.editor);
            marker = lamp.obj.get();
            ASSERT_EQ(marker.get() != nullptr, c.marker);
            if (!c.marker)
                continue;
            auto* entity = dynamic_cast<QXEntity*>(marker.get());
            ASSERT_NE(entity, nullptr);
            EXPECT_FALSE(entity->lighting);
            EXPECT_FALSE(entity->depthWrite);
            EXPECT_FALSE(entity->visible);
            EXPECT_FALSE(entity->touchable);
            EXPECT_EQ(entity->getIntData("lamp"), 1);
            EXPECT_EQ(entity->name, "lamp1");
            EXPECT_EQ(entity->getScaleX(), 2.0f);
            EXPECT_EQ(entity->color.a, 1.0f);
            EXPECT_FLOAT_EQ(entity->alpha, 0.5f);
            EXPECT_EQ(entity->getParent(), &lampLayer);
            ASSERT_TRUE(engine.pumpUntil([&] { return entity->getMesh() && entity->getMesh()->isLoaded(); }));
        }
        EXPECT_EQ(marker.get(), nullptr) << "the lamp deleted its marker";
        EXPECT_EQ(lampLayer.numChildren(), 0);
    }

    // A marker whose mesh is still on its way goes with its lamp, and the
    // late file finds nobody waiting.
    engine.net.deferred = true;
    {
        QXLamp lamp;
        lamp.file = "m/arm.mesh";
        lamp.initWithScene(&scene, &layer, true);
        ASSERT_NE(lamp.obj.get(), nullptr);
    }
    engine.net.deferred = false;
    engine.net.finishPending();
    engine.frames(3);
    EXPECT_EQ(layer.numChildren(), 0);

    // A marker deleted by someone else first is not deleted again.
    QXLamp lamp;
    lamp.file = "m/cube.mesh";
    lamp.initWithScene(&scene, &layer, true);
    delete lamp.obj.get();
    EXPECT_EQ(lamp.obj.get(), nullptr);
}

}  // namespace
