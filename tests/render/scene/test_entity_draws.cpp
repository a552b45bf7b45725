// The entity and avatar draws over the mesh passes: view culling in every
// pass, the debug outlines, the avatar's loading image, blob shadow,
// placeholder and hit flag, on the fixture cube over a logging null device.
#include "tests/render/scene/MeshDrawSupport.h"

#include "ModelFixtures.h"
#include "display/QXImage3D.h"
#include "model/QXMovable.h"
#include "render/QXCamera.h"
#include "render/QXRenderer.h"
#include "render/null/NullVertexBuffer.h"
#include "render/scene/QXDebugBounds.h"
#include "render/scene/QXEntityDraw.h"
#include "render/scene/QXMovableDraw.h"
#include "render/scene/RenderSceneModule.h"
#include "tests/support/PeakLiveBytes.h"
#include "tests/support/TestModules.h"

using namespace mesh_draw_test;

namespace {

// Each test draws one entity, made of the cube mesh and a single render chunk, through a context
// that logs its draws, then counts the records in context.draws. The entity state points at the
// other members, so a test changes a field and draws again without rebuilding anything.
class EntityDrawTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The static pointer refers to a member of this fixture, which is why TearDown sets it
        // back to null before the context is destroyed.
        QXContext::instance = &context;
        QXContext::frameEnded = false;
        registerRenderSceneModule(testModules());
        modelfix::Mesh description = modelfix::cubeMesh();
        // A second hit box, above the first.
        for (const modelfix::MeshChunk& chunk : modelfix::cubeMesh().chunks) {
            if (chunk.name == "bbox.hit") {
                modelfix::MeshChunk upper = chunk;
                upper.name = "bbox.head";
                // Positions are packed x, y, z, so starting at index 2 with a step of 3 changes
                // only z: the copy keeps its outline and lies two units higher.
                for (size_t i = 2; i < upper.positions.size(); i += 3)
                    upper.positions[i] += 2.0f;
                // The loop walks a mesh of its own, so growing this one cannot invalidate the
                // chunk being read.
                description.chunks.push_back(upper);
            }
        }
        ASSERT_TRUE(readWhole(cube, modelfix::writeMesh(description), "m/cube.mesh"));
        ASSERT_EQ(cube.boxes.size(), 2u);
        texture.reset(context.createTexture(4, 4, QXContext::TEXTURE_BGRA, false, false, nullptr));
        object = new QXObj3D();
        object->axisBox = cube.axisBox;
        entity.object = object;
        entity.mesh = &cube;
        chunk.chunkIndex = 0;
        chunk.texture.reset(texture.get());
        entity.renderChunks.push_back(&chunk);

        QXCamera& scene = QXCamera::sceneCamera();
        // The eye is about 20.6 units from the origin, where a 60 degree square view reaches about
        // 12 units to each side. The cube is therefore in view at x = 0 and far outside at x =
        // 5000, the two places the culling tests use.
        scene.lookAt(0, -20, 5, 0, 0, 0);
        scene.perspective(60, 64, 64, 1, 1000);
        scene.buildFrustum();
    }
    void TearDown() override
    {
        delete object;
        // These switches are static and outlive the fixture; one left on would change what the
        // next test draws.
        QXRenderer::sShowBounds = QXRenderer::sShadowMapPass = QXRenderer::sOpenShadowMap = false;
        QXRenderer::sSimpleAvatar = QXRenderer::sSimpleShadow = true;
        QXEntityDraw::sLoadUseProgress = false;
        QXContext::instance = nullptr;
    }

    // Places the entity through the stack's matrix, not through the object's own position. The log
    // is cleared just before the draw, so context.draws afterwards holds the records of this one
    // call.
    void drawAt(float x, float y, float z)
    {
        stack.reset();
        stack.current().matrix.translation(x, y, z);
        context.draws.clear();
        QXEntityDraw::renderEntity(entity, &stack);
    }

    // Declared first and so destroyed last, after the texture it created.
    LoggingContext context;
    // No draw call is handed this scheduler; the hit flag test advances it to let time pass.
    QXScheduler scheduler;
    QXMesh cube;
    std::unique_ptr<QXTexture> texture;
    QXObj3D* object = nullptr;
    QXRenderChunk chunk;
    QXEntityDrawState entity;
    QXRenderStateStack stack;
};

}  // namespace

TEST_F(EntityDrawTest, EntityOutsideTheSceneFrustumDrawsNothingInAnyPass)
{
    // The draw in view comes first to show that this entity does draw, so the empty log that
    // follows can only come from its position.
    drawAt(0, 0, 0);
    EXPECT_EQ(context.draws.size(), 1u);
    drawAt(5000, 0, 0);
    EXPECT_TRUE(context.draws.empty());
    // The world matrix is written even for a culled entity; m[12] is its x translation.
    EXPECT_FLOAT_EQ(object->worldMatrix.m[12], 5000.0f);

    entity.showShadow = true;
    // A caster goes into the shadow map only with both switches on and showShadow set. Without
    // them the empty log at x = 5000 would prove nothing, and the draw at the origin below
    // confirms that the pass really runs.
    QXRenderer::sOpenShadowMap = QXRenderer::sShadowMapPass = true;
    drawAt(5000, 0, 0);
    EXPECT_TRUE(context.draws.empty());
    drawAt(0, 0, 0);
    EXPECT_EQ(context.draws.size(), 1u);
}

TEST_F(EntityDrawTest, PartsOfAnAvatarAreNotCulledOneByOne)
{
    // The position is the one that culls a free entity in the test above; this flag alone makes
    // the difference.
    entity.parentIsAvatar = true;
    drawAt(5000, 0, 0);
    EXPECT_EQ(context.draws.size(), 1u);
}

TEST_F(EntityDrawTest, PatchedOutEntityIsHiddenButKeepsItsPlace)
{
    // With this mode, a patchCount that has reached patchTotal, here 4 of 4, hides the entity. The
    // world matrix must still follow the stack, which m[13], the y translation, shows.
    entity.patchMode = 2;
    entity.patchTotal = 4;
    entity.patchCount = 4;
    drawAt(1, 2, 3);
    EXPECT_TRUE(context.draws.empty());
    EXPECT_FLOAT_EQ(object->worldMatrix.m[13], 2.0f);
}

TEST_F(EntityDrawTest, ShowBoundsDrawsTheOwnBoxWhiteAndEachHitBoxInItsColour)
{
    // Outlines need both this mark on the object and the renderer's global switch; the first draw
    // has only the mark and builds no segments.
    object->setShowBounds(true);
    drawAt(0, 0, 0);
    EXPECT_EQ(QXEntityDraw::debugSegmentCount(object), 0) << "nothing while the switch is off";
    QXRenderer::sShowBounds = true;
    drawAt(0, 0, 0);
    // The object's own box, then the mesh's boxes (none has a bone), which
    // every entity of the mesh shares.
    ASSERT_EQ(context.draws.size(), 3u);
    // Record 0 is the cube's body, so the outlines follow at 1 and 2.
    const DrawRecord& own = context.draws[1];
    const DrawRecord& boxes = context.draws[2];
    EXPECT_TRUE(usedProgram(own, 601));
    EXPECT_TRUE(usedProgram(boxes, 601));
    EXPECT_EQ(own.triangles, 12 * 2);
    EXPECT_EQ(boxes.triangles, 2 * 12 * 2);
    // 12 segments for the object's own box and 24 for the two hit boxes, although those lines are
    // shared by the mesh.
    EXPECT_EQ(QXEntityDraw::debugSegmentCount(object), 36);

    // Four vertices a segment, twelve segments an outline: the colour of
    // each outline's first vertex.
    const auto* ownVertices = dynamic_cast<NullVertexBuffer*>(own.streams.at(0));
    const auto* boxVertices = dynamic_cast<NullVertexBuffer*>(boxes.streams.at(0));
    ASSERT_NE(ownVertices, nullptr);
    ASSERT_NE(boxVertices, nullptr);
    // A vertex takes 11 floats, with the position at 0 to 2 and the colour at 3 to 6, so one
    // outline is 12 * 4 * 11 = 528 floats.
    ASSERT_EQ(ownVertices->getData().size(), 12u * 4 * 11);
    const std::vector<float>& data = boxVertices->getData();
    ASSERT_EQ(data.size(), 24u * 4 * 11);
    // White has an alpha of exactly 0.5, while the hit boxes below have 128 / 255, about 0.502.
    // The float comparison tells the two apart.
    const float white[4] = {1, 1, 1, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(ownVertices->getData()[3 + i], white[i]) << "own box, channel " << i;
    const float expected[2][4] = {{1, 0, 0, 128 / 255.0f}, {0, 1, 0, 128 / 255.0f}};
    for (int outline = 0; outline < 2; ++outline) {
        // The second outline starts at float 528, which puts its first colour at 531.
        const float* colour = &data[static_cast<size_t>(outline) * 12 * 4 * 11 + 3];
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(colour[i], expected[outline][i]) << "box " << outline << " channel " << i;
    }
    // The second hit box lies two units above the first.
    const float firstZ = data[2];
    const float secondZ = data[12 * 4 * 11 + 2];
    EXPECT_FLOAT_EQ(secondZ - firstZ, 2.0f);

    // Disposing of the object must release its own outline and no other, so the count falls by
    // exactly one.
    const int shapes = QXEntityDraw::debugShapeCount();
    object->dispose();
    EXPECT_EQ(QXEntityDraw::debugShapeCount(), shapes - 1);
    EXPECT_EQ(QXEntityDraw::debugSegmentCount(object), 0);
}

// A mesh of more boxes than one draw holds (a downloaded file of 2,000
// "bbox." records) shown by 20 entities: each draws its own box and the
// first records up to the draw's bound, the records outlined once for all of
// them, and no entity keeps lines in memory after its draw. Before, each
// entity built (and kept) all 2,001 outlines every frame, 4 MB of lines,
// and the draw then refused them: nothing was shown.
TEST_F(EntityDrawTest, OutlinesOfAManyBoxMeshStopAtWhatADrawHoldsAndAreBuiltOncePerMesh)
{
    constexpr int kRecords = 2000;
    modelfix::Mesh description = modelfix::cubeMesh();
    for (int i = 0; i < kRecords; ++i) {
        // The records form a grid of 50 to a row, 0.1 apart: record 51 starts at x = 0.1, y = 0.1.
        const float x = static_cast<float>(i % 50) * 0.1f, y = static_cast<float>(i / 50) * 0.1f;
        modelfix::MeshChunk record;
        record.name = "bbox." + std::to_string(i);
        // The eight corners in the order the cube's own hit box has them.
        const float lo[3] = {x, y, 0}, hi[3] = {x + 0.05f, y + 0.05f, 1};
        const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
        for (const auto& corner : corners) {
            for (int axis = 0; axis < 3; ++axis)
                record.positions.push_back(corner[axis] ? hi[axis] : lo[axis]);
        }
        record.vertexCount = 8;
        description.chunks.push_back(record);
    }
    QXMesh many;
    ASSERT_TRUE(many.readHeader(bytesOf(modelfix::writeMesh(description)), "m/many.mesh", ""));
    // The step limit turns a load that never finishes into a failed assertion instead of an
    // endless loop.
    for (int i = 0; i < 100000 && !many.isLoaded(); ++i)
        many.loadStep();
    ASSERT_TRUE(many.isLoaded());
    // The extra box is the hit box that the cube mesh brings with it.
    ASSERT_EQ(many.boxes.size(), size_t(kRecords + 1));

    QXRenderer::sShowBounds = true;
    std::vector<std::unique_ptr<QXObj3D>> objects;
    // Reset after the mesh has loaded, so that the memory used for loading does not set the peak.
    PeakLiveBytes::reset();
    for (int i = 0; i < 20; ++i) {
        objects.push_back(std::make_unique<QXObj3D>());
        QXObj3D* shown = objects.back().get();
        shown->axisBox = cube.axisBox;
        context.draws.clear();
        stack.reset();
        QXEntityDraw::drawDebugBounds(shown, &many, nullptr, 0, &stack);
        EXPECT_EQ(context.draws.size(), 2u) << "entity " << i;
        if (context.draws.size() == 2) {
            EXPECT_EQ(context.draws[0].triangles, 12 * 2);
            // The object's own box uses up one of the kMaxOutlines, which leaves one fewer for the
            // mesh's records.
            EXPECT_EQ(context.draws[1].triangles, (QXDebugBounds::kMaxOutlines - 1) * 12 * 2);
        }
        EXPECT_EQ(QXEntityDraw::debugSegmentCount(shown), QXDebugBounds::kMaxOutlines * 12);
    }
    // The shared lines on the device (the null device keeps them in memory,
    // 2.9 MB) and a few KB an entity.
    if (PeakLiveBytes::measured()) {
        // Both limits are far below what separate copies would take: 2.9 MB of lines for each of
        // 20 entities would come to about 58 MB.
        EXPECT_LT(PeakLiveBytes::now(), int64_t(6) << 20);
        EXPECT_LT(PeakLiveBytes::get(), std::size_t(12) << 20);
    }
    EXPECT_EQ(QXDebugBounds::sharedCount(), 1);
    for (auto& shown : objects)
        shown->dispose();
}

TEST_F(EntityDrawTest, LoadingAvatarShowsItsLoadingImageAtFullRevealByDefault)
{
    QXAvatarDrawState avatar;
    object->setPosition(0, 480, 0);
    // With the eye at y = -20 and the object at y = 480, the distance is 500 units, on which the
    // scale checked below depends.
    QXCamera::sceneCamera().lookAt(0, -20, 0, 0, 0, 0);
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    EXPECT_TRUE(context.draws.empty());
    ASSERT_NE(avatar.loadingImage, nullptr);
    EXPECT_FLOAT_EQ(avatar.loadingImage->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(avatar.loadingImage->pivotY, 1.0f);
    // While sLoadUseProgress is off, the image is fully revealed whatever loadProgress says; once
    // it is on, the 0.25 below goes straight into progressY.
    EXPECT_FLOAT_EQ(avatar.loadingImage->progressY, 1.0f);
    EXPECT_FLOAT_EQ(avatar.loadingImage->position.y, 480.0f);
    // 500 units from the eye: twice the Z scale.
    EXPECT_FLOAT_EQ(avatar.loadingImage->getScaleX(), 2.0f);

    QXEntityDraw::sLoadUseProgress = true;
    avatar.loadProgress = 0.25f;
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    EXPECT_FLOAT_EQ(avatar.loadingImage->progressY, 0.25f);

    // Distance has no effect on size in an orthographic view, so the image takes the stack's
    // scaleZ of 3 unchanged.
    QXCamera::sceneCamera().ortho(64, 64, 1, 1000);
    stack.current().scaleZ = 3.0f;
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    EXPECT_FLOAT_EQ(avatar.loadingImage->getScaleX(), 3.0f);

    avatar.loaded = true;
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    EXPECT_EQ(context.draws.size(), 1u);
}

TEST_F(EntityDrawTest, PlaceholderIsShownWhileLoadingAndRecycledInTheFrameTheAvatarIsReady)
{
    // The placeholder takes the place of the loading image only when simple avatars are off and
    // the avatar has defaultModel set.
    QXRenderer::sSimpleAvatar = false;
    QXAvatarDrawState avatar;
    avatar.defaultModel = true;
    QXObj3D placeholder;
    int made = 0, recycled = 0;
    // Starting at -1 makes the later 0 proof that the progress callback was called.
    float progress = -1.0f;
    avatar.makePlaceholder = [&] {
        ++made;
        return &placeholder;
    };
    avatar.setPlaceholderProgress = [&](QXObj3D*, float p) { progress = p; };
    avatar.recyclePlaceholder = [&](QXObj3D* given) { recycled += given == &placeholder; };

    // Two loading frames must share one placeholder: the avatar state keeps the pointer, so the
    // second frame makes no new one.
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(avatar.placeholder, &placeholder);
    EXPECT_FLOAT_EQ(progress, 0.0f);
    EXPECT_TRUE(context.draws.empty());

    // A single call has to hand the placeholder back, clear the pointer and draw the body, so no
    // frame shows both or neither.
    avatar.loaded = true;
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    EXPECT_EQ(recycled, 1);
    EXPECT_EQ(avatar.placeholder, nullptr);
    EXPECT_EQ(context.draws.size(), 1u);
}

TEST_F(EntityDrawTest, AvatarPartNeverDrawsABlobShadowOrAPlaceholder)
{
    entity.showShadow = true;
    entity.parentIsEntity = true;
    QXAvatarDrawState avatar;
    avatar.defaultModel = true;
    int made = 0;
    avatar.makePlaceholder = [&] {
        ++made;
        return nullptr;
    };
    // The part is drawn once with simple avatars on and once with them off, so neither setting
    // gets round the flag.
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    QXRenderer::sSimpleAvatar = false;
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    EXPECT_EQ(avatar.shadowImage, nullptr);
    EXPECT_EQ(made, 0);

    // Only this flag changes, and the shadow image appears, so it was the flag that held the
    // shadow back.
    entity.parentIsEntity = false;
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    EXPECT_NE(avatar.shadowImage, nullptr);
    EXPECT_FLOAT_EQ(avatar.shadowImage->pivotY, 0.5f);
}

TEST_F(EntityDrawTest, BlobShadowStaysOnTheGroundUnderAFlyingRole)
{
    entity.showShadow = true;
    QXAvatarDrawState avatar;
    avatar.loaded = true;
    avatar.flyHeight = 40.0f;
    object->setPosition(3, 4, 50);
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    ASSERT_NE(avatar.shadowImage, nullptr);
    // The height of flight is taken off the object's z: 50 - 40 = 10. The x position is kept as it
    // is.
    EXPECT_FLOAT_EQ(avatar.shadowImage->position.z, 10.0f);
    EXPECT_FLOAT_EQ(avatar.shadowImage->position.x, 3.0f);
}

TEST_F(EntityDrawTest, HitFlagEndsInTheFirstOrdinaryFrameAfterItsTime)
{
    QXAvatarDrawState avatar;
    avatar.loaded = true;
    avatar.hitFlag = true;
    avatar.hitEndTime = 100;
    scheduler.advance(150.0f);
    // The end time of 100 has already passed at 150, yet a shadow map pass must leave the flag
    // alone; the ordinary draw after it clears both the flag and the end time.
    QXRenderer::sShadowMapPass = true;
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    EXPECT_TRUE(avatar.hitFlag);
    QXRenderer::sShadowMapPass = false;
    QXEntityDraw::renderAvatar(avatar, entity, &stack);
    EXPECT_FALSE(avatar.hitFlag);
    EXPECT_EQ(avatar.hitEndTime, 0);
}

// A bare movable only shows a model's data; entities draw. Its render takes
// the world matrix and renders its children, and draws nothing of its own,
// though the same state through the entity draw would.
TEST_F(EntityDrawTest, MovableIsNeverDrawnYetDescribesItsShownPose)
{
    QXMovable movable;
    movable.mesh.reset(&cube);
    movable.shownFrame = 7;
    movable.renderChunks.push_back(&chunk);
    // A previous frame alone gives no cross-fade, as the null prevSkeleton below shows.
    movable.prevFrame = 3;

    QXEntityDrawState described;
    QXMovableDraw::describe(&movable, described);
    EXPECT_EQ(described.mesh, &cube);
    EXPECT_EQ(described.frame, 7);
    EXPECT_FALSE(described.frameReady) << "no render chunks built yet";
    EXPECT_EQ(described.prevSkeleton, nullptr) << "no cross-fade without the blend switch";
    EXPECT_FALSE(described.parentIsEntity);

    movable.chunksBuilt = true;
    stack.reset();
    context.draws.clear();
    movable.render(&stack);
    EXPECT_TRUE(context.draws.empty());
    // The description is a snapshot. It must be taken again to pick up chunksBuilt, or frameReady
    // would still be false and the entity draw would show nothing.
    QXMovableDraw::describe(&movable, described);
    stack.reset();
    QXEntityDraw::renderEntity(described, &stack);
    EXPECT_EQ(context.draws.size(), 1u);

    QXMovable rider;
    rider.addChild(&movable);
    QXMovableDraw::describe(&movable, described);
    EXPECT_TRUE(described.parentIsEntity);
    // The rider is declared after the movable and so destroyed first; it must not still hold the
    // movable as a child then.
    rider.removeChild(&movable);
    // The chunk and the cube belong to the fixture, so the movable lets go of both before it is
    // destroyed.
    movable.renderChunks.clear();
    movable.mesh.reset();
}
