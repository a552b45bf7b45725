// The mesh passes over a device that logs each draw: program and vertex
// declaration per chunk and pass, the states, the bone rows handed to the
// skinning programs, the streams, and what is skipped.
#include "tests/render/scene/MeshDrawSupport.h"

#include <cmath>
#include <limits>
#include <set>

#include "ModelFixtures.h"
#include "assets/QXAssets.h"
#include "core/QXDisposePool.h"
#include "core/QXWeakRef.h"
#include "display/QXGlowRecord.h"
#include "model/QXBoneTrack.h"
#include "model/QXChunk.h"
#include "render/QXBitmapData.h"
#include "render/QXCamera.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderer.h"
#include "render/QXShaderConstants.h"
#include "render/QXShaderLibrary.h"
#include "render/null/NullVertexBuffer.h"
#include "render/scene/QXChunkBones.h"
#include "render/scene/QXMeshPasses.h"
#include "render/scene/QXSkinCache.h"
#include "render/scene/RenderSceneModule.h"
#include "tests/support/TestModules.h"

using namespace mesh_draw_test;

namespace {

// Tests fill the entity with showCube(), showArm() or show(), run the passes with draw(), then
// read the logged draws and constants from the context. The context is declared first and so
// destroyed last, after the texture it created.
class MeshPassTest : public testing::Test {
protected:
    void SetUp() override
    {
        QXContext::instance = &context;
        // Inside a frame, where the entity draws run.
        QXContext::frameEnded = false;
        registerRenderSceneModule(testModules());
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on both
        // meshes and the skeleton being loaded.
        ASSERT_TRUE(readWhole(cube, modelfix::writeMesh(modelfix::cubeMesh()), "m/cube.mesh"));
        ASSERT_TRUE(readWhole(arm, modelfix::writeMesh(modelfix::armMesh()), "m/arm.mesh"));
        ASSERT_TRUE(readWhole(skeleton, modelfix::writeSkeleton(modelfix::armSkeleton()), "m/armhero.skeleton"));
        // Created without pixel data, so nothing is known of its alpha and the lit pass keeps
        // blending on for it.
        texture.reset(context.createTexture(4, 4, QXContext::TEXTURE_BGRA, false, false, nullptr));
        object = std::make_unique<QXObj3D>();
        entity.object = object.get();
    }
    void TearDown() override
    {
        chunks.clear();
        // These switches are static, so a value left behind by one test would change the passes
        // run by the next.
        QXRenderer::sOpenShadowMap = QXRenderer::sShadowMapPass = QXRenderer::sUpdateShadowMap = false;
        QXRenderer::sSimpleShadow = true;
        QXRenderer::sOpenNormalSpecular = false;
        QXContext::frameEnded = false;
        QXCamera::setUIPass(false);
        QXGlowRecord::list().clear();
        // The instance points at a member of this fixture, so it is cleared before the fixture
        // goes away.
        QXContext::instance = nullptr;
    }

    // A render chunk showing chunk index of mesh, with the test texture.
    QXRenderChunk* show(int index)
    {
        // The fixture owns the render chunk while the entity holds a bare pointer to it. The index
        // is not checked here, which lets tests name chunks the mesh does not have.
        chunks.push_back(std::make_unique<QXRenderChunk>());
        QXRenderChunk* chunk = chunks.back().get();
        chunk->chunkIndex = index;
        chunk->texture.reset(texture.get());
        entity.renderChunks.push_back(chunk);
        return chunk;
    }
    void showCube()
    {
        entity.mesh = &cube;
        show(0);
    }
    void showArm(int frame)
    {
        entity.mesh = &arm;
        entity.skeleton = &skeleton;
        entity.frame = frame;
        show(0);
    }
    // The draw log is emptied each time, so a test may call this repeatedly and count from
    // draws[0]. The context's constants are not cleared here, so after a skipped draw they can
    // still be those of an earlier one. The alpha is set after the reset so that it holds for this
    // run.
    void draw(float alpha = 1.0f)
    {
        stack.reset();
        stack.current().alpha = alpha;
        context.draws.clear();
        QXMeshPasses::renderEntityPasses(entity, &stack);
    }

    LoggingContext context;
    QXScheduler scheduler;
    QXMesh cube;
    QXMesh arm;
    QXSkeleton skeleton;
    std::unique_ptr<QXTexture> texture;
    std::unique_ptr<QXObj3D> object;
    QXEntityDrawState entity;
    std::vector<std::unique_ptr<QXRenderChunk>> chunks;
    QXRenderStateStack stack;
};

}  // namespace

TEST_F(MeshPassTest, LitEntityDrawsItsBodyWithTheLitProgramAndPlainDeclaration)
{
    showCube();
    draw();
    ASSERT_EQ(context.draws.size(), 1u);
    const DrawRecord& body = context.draws[0];
    EXPECT_TRUE(usedProgram(body, 100));
    EXPECT_TRUE(usedDeclaration(body, 0));
    EXPECT_EQ(body.state.cullMode, QXContext::CULL_CW);
    EXPECT_TRUE(body.state.depthWrite);
    EXPECT_EQ(body.state.blendSource, QXContext::BLEND_SRC_ALPHA);
    EXPECT_EQ(stack.triangles, 12);
    EXPECT_EQ(stack.drawCalls, 1);
    EXPECT_EQ(body.samplers.at(0), texture.get());
    // Stream 0 carries positions and stream 2 normals; the tests below find bone indices in 4 and
    // bone weights in 5.
    EXPECT_EQ(body.streams.at(0), cube.chunks[0]->getBasePositionBuffer());
    EXPECT_EQ(body.streams.at(2), cube.chunks[0]->getNormalBuffer());
}

TEST_F(MeshPassTest, PlaneChunkIsDrawnWithoutCulling)
{
    entity.mesh = &cube;
    // Chunk 1 of the cube mesh is the plane. Chunk 0, drawn in the test above, culls with CULL_CW.
    show(1);
    draw();
    ASSERT_EQ(context.draws.size(), 1u);
    EXPECT_EQ(context.draws[0].state.cullMode, QXContext::CULL_NONE);
}

TEST_F(MeshPassTest, SkinnedChunkTakesTheSkinnedProgramDeclarationAndTheSkeletonsRows)
{
    // The skinned programs read the bone streams; only the skinned
    // declaration of the same layout carries them to the vertex stage.
    struct Case {
        const char* name;
        int kind;
        int program, declaration;
    } cases[] = {
        {"drawn chunk", QXChunk::KIND_DRAWN, 101, 1},
        {"effect chunk", QXChunk::KIND_EFFECT, 311, 51},
    };
    QXChunk* chunk = arm.chunks[0];
    // Called once, outside the loop: each call appends another render chunk, and a second one
    // would break the count of one draw per case.
    showArm(10);
    for (const Case& c : cases) {
        chunk->kind = c.kind;
        draw();
        ASSERT_EQ(context.draws.size(), 1u) << c.name;
        EXPECT_TRUE(usedProgram(context.draws[0], c.program)) << c.name;
        EXPECT_TRUE(usedDeclaration(context.draws[0], c.declaration)) << c.name;
        EXPECT_EQ(context.draws[0].streams.at(4), chunk->getBoneIndexBuffer()) << c.name;
        EXPECT_EQ(context.draws[0].streams.at(5), chunk->getBoneWeightBuffer()) << c.name;
    }
    // The last case left the chunk as an effect chunk. It is drawn again as an ordinary one, so
    // the rows read below come from the lit program.
    chunk->kind = QXChunk::KIND_DRAWN;
    draw();

    // The rows of palette entry 1 (the elbow) at frame 10: m0 m4 m8 m12 first.
    const std::vector<float>& rows = context.getConstants(0, CONST_BONE_MATRICES);
    // Two palette entries of three rows of four floats each, 2 * 12 = 24; entry 1 therefore starts
    // at float 12.
    ASSERT_EQ(rows.size(), 24u);
    const QXMatrix3D* elbow = skeleton.bones[1]->getFrameMatrix(10);
    ASSERT_NE(elbow, nullptr);
    for (int row = 0; row < 3; ++row) {
        // The matrix stores columns together while the shader gets rows, so the indices swap: row
        // 1, column 3 is rows[19] and m[13].
        for (int column = 0; column < 4; ++column)
            EXPECT_FLOAT_EQ(rows[12 + 4 * row + column], elbow->m[4 * column + row]) << row << "," << column;
    }
}

TEST_F(MeshPassTest, PaletteEntriesWithoutABoneMatrixAreDrawnAsTwelveZeros)
{
    // The elbow, the tip (a bone without frames) and a bone the skeleton
    // does not have.
    arm.chunks[0]->palette = {1, 3, 99};
    ASSERT_EQ(skeleton.bones[3]->getFrameMatrix(10), nullptr);
    showArm(10);
    draw();
    ASSERT_EQ(context.draws.size(), 1u);
    // Entries without a matrix still take up their twelve floats, 3 * 12 = 36. Leaving them out
    // would shift later entries away from the palette indices stored in the vertices.
    const std::vector<float>& rows = context.getConstants(0, CONST_BONE_MATRICES);
    ASSERT_EQ(rows.size(), 36u);
    const QXMatrix3D* elbow = skeleton.bones[1]->getFrameMatrix(10);
    ASSERT_NE(elbow, nullptr);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column)
            EXPECT_FLOAT_EQ(rows[4 * row + column], elbow->m[4 * column + row]) << row << "," << column;
    }
    for (size_t i = 12; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], 0.0f) << "entry " << i / 12 << ", float " << i % 12;
}

TEST_F(MeshPassTest, SpecularFamilyOnlyOnceTheEntityIsLitAndSpecular)
{
    showArm(0);
    // The global switch alone leaves the program at 101; the entity must be marked specular too
    // before the 800 family is chosen.
    QXRenderer::sOpenNormalSpecular = true;
    draw();
    ASSERT_EQ(context.draws.size(), 1u);
    EXPECT_TRUE(usedProgram(context.draws[0], 101));
    entity.specular = true;
    draw();
    ASSERT_EQ(context.draws.size(), 1u);
    EXPECT_TRUE(usedProgram(context.draws[0], 801));
    EXPECT_TRUE(usedDeclaration(context.draws[0], 11));
    EXPECT_NE(context.draws[0].streams.at(3), nullptr);
}

TEST_F(MeshPassTest, LitPassSkipsRenderChunksNamingNoChunk)
{
    showCube();
    // One index past the mesh's chunks and one below zero: both must be dropped before they are
    // used to look up a chunk, without stopping the valid one from being drawn.
    show(7);
    show(-1);
    draw();
    ASSERT_EQ(context.draws.size(), 1u);
    EXPECT_EQ(stack.triangles, 12);
}

TEST_F(MeshPassTest, ChunkWithoutTextureIsSkipped)
{
    showCube();
    entity.renderChunks[0]->texture.reset();
    draw();
    EXPECT_TRUE(context.draws.empty());
}

TEST_F(MeshPassTest, NothingIsDrawnUntilTheFrameIsReady)
{
    showCube();
    // The whole entity is held back, so the draw-call counter stays at zero as well as the device
    // log.
    entity.frameReady = false;
    draw();
    EXPECT_TRUE(context.draws.empty());
    EXPECT_EQ(stack.drawCalls, 0);
}

TEST_F(MeshPassTest, ShadowMapPassNeedsHalfAlphaAndWritesDepthOpaque)
{
    showCube();
    entity.showShadow = true;
    QXRenderer::sOpenShadowMap = true;
    QXRenderer::sShadowMapPass = true;
    draw(0.4f);
    EXPECT_TRUE(context.draws.empty());
    // The call is counted even though the alpha check then drops the draw, so this counter is not
    // the number of draws the device saw.
    EXPECT_EQ(stack.drawCalls, 1);
    // The limit itself is included: 0.5 is drawn where 0.4 was not.
    draw(0.5f);
    ASSERT_EQ(context.draws.size(), 1u);
    EXPECT_TRUE(usedProgram(context.draws[0], 1400));
    EXPECT_TRUE(context.draws[0].state.depthWrite);
    EXPECT_EQ(context.draws[0].state.blendSource, QXContext::BLEND_ONE);
    EXPECT_EQ(context.draws[0].state.blendDestination, QXContext::BLEND_ZERO);
    // Half the stack alpha for an entity without an outline.
    EXPECT_FLOAT_EQ(context.getConstants(0, CONST_ACOLOR)[3], 0.25f);
}

TEST_F(MeshPassTest, ProjectedShadowOfAPartIsStencilledSoOverlapsDarkenOnce)
{
    showCube();
    entity.showShadow = true;
    entity.parentIsEntity = true;
    // Switching simple shadows off selects the projected one. It is logged ahead of the body, so
    // the body is drawn over it.
    QXRenderer::sSimpleShadow = false;
    draw();
    ASSERT_EQ(context.draws.size(), 2u);
    const DrawRecord& shadow = context.draws[0];
    EXPECT_TRUE(usedProgram(shadow, 420));
    // The first shadow fragment on a pixel passes and raises the stencil value, so a second one at
    // that pixel no longer compares equal and is dropped.
    EXPECT_EQ(shadow.state.stencilCompare, QXContext::COMPARE_EQUAL);
    EXPECT_EQ(shadow.state.stencilPass, QXContext::STENCIL_INCR_WRAP);
    EXPECT_FALSE(shadow.state.depthWrite);
    EXPECT_TRUE(usedProgram(context.draws[1], 100));
}

TEST_F(MeshPassTest, GhostPassDrawsEachRecordWithRisingAlpha)
{
    showArm(0);
    entity.showGhost = true;
    for (int frame : {5, 20}) {
        QXGhostPose pose;
        pose.skeleton = &skeleton;
        pose.frame = frame;
        entity.ghostHistory.push_back(pose);
    }
    draw();
    // Two ghosts and then the body, which comes last and keeps its lit program 101.
    ASSERT_EQ(context.draws.size(), 3u);
    EXPECT_TRUE(usedProgram(context.draws[0], 1));
    // The ghost trail binds no normals, unlike the ghost drawn from a glow record further down.
    EXPECT_EQ(context.draws[0].streams.count(2), 0u);
    EXPECT_TRUE(usedProgram(context.draws[2], 101));
}

// A chunk keeps only a few poses; a ghost trail of more poses than that,
// drawn before the body, must still leave the body its own.
TEST_F(MeshPassTest, ALongGhostTrailLeavesTheBodyItsOwnPose)
{
    showArm(0);
    entity.showGhost = true;
    // The frames start at 1 because the body stands at frame 0; no ghost shares its pose, so a
    // body drawn with a ghost's matrices would be noticed.
    for (int frame = 1; frame <= 3 * QXSkinCache::kFrameSlots; ++frame) {
        QXGhostPose pose;
        pose.skeleton = &skeleton;
        pose.frame = frame;
        entity.ghostHistory.push_back(pose);
    }
    draw();
    ASSERT_EQ(context.draws.size(), entity.ghostHistory.size() + 1);
    ASSERT_TRUE(usedProgram(context.draws.back(), 101));
    std::vector<float> body;
    // The expected rows are built into a vector of the test's own, so they do not depend on which
    // poses the chunk still keeps. The constants are those of the last draw, which is the body.
    ASSERT_NE(QXChunkBones::buildSkinMatrices(arm.chunks[0], &skeleton, 0, &body), nullptr);
    EXPECT_EQ(context.getConstants(0, CONST_BONE_MATRICES), body);
}

TEST_F(MeshPassTest, GlowingEntityLeavesAWeakRecordAndRequestsTheShadowMap)
{
    showCube();
    entity.showGlow = true;
    entity.showShadow = true;
    QXRenderer::sOpenShadowMap = true;
    draw();
    ASSERT_EQ(QXGlowRecord::list().size(), 1u);
    EXPECT_EQ(QXGlowRecord::list()[0].entity.get(), object.get());
    EXPECT_TRUE(QXRenderer::sUpdateShadowMap);
    // The record does not keep the object alive: once the owner lets go, its reference reads null,
    // and whoever walks the list must check for that.
    object.reset();
    EXPECT_EQ(QXGlowRecord::list()[0].entity.get(), nullptr);
}

TEST_F(MeshPassTest, GlowRecordDrawsTheRimGlowOrAFaintGhostWhereTheRecordPlacesIt)
{
    struct Case {
        const char* what;
        bool ghost;
        bool skinned;
        bool patch;
        bool edge;
        int program;
        float alpha;  // of the record's 0.8
    };
    // The expected alpha is a share of the record's 0.8: the glow takes half and the ghost a
    // quarter, and an outline doubles either, as in 0.8 * 0.25 = 0.2 and 0.8 * 0.5 = 0.4 for the
    // ghost.
    const Case cases[] = {
        {"glow", false, false, false, false, 410, 0.4f},
        {"glow, outlined", false, false, false, true, 410, 0.8f},
        {"glow, skinned", false, true, false, false, 411, 0.4f},
        {"glow, patch running", false, false, true, false, 412, 0.4f},
        {"ghost", true, false, false, false, 0, 0.2f},
        {"ghost, outlined", true, false, false, true, 0, 0.4f},
        {"ghost, skinned, patch running", true, true, true, false, 1, 0.2f},
    };
    QXCamera& camera = QXCamera::sceneCamera();
    camera.lookAt(0, -20, 5, 0, 0, 0);
    camera.perspective(60, 64, 64, 1, 1000);
    QXGlowRecord record;
    // An offset the stack does not have, so that the matrix check below can tell the two
    // placements apart.
    record.matrix.appendTranslation(3, 0, 0);
    record.alpha = 0.8f;
    for (const Case& c : cases) {
        // A fresh state drops the flags and the bare chunk pointers of the case before; this comes
        // ahead of chunks.clear(), which frees what they point to.
        entity = QXEntityDrawState();
        entity.object = object.get();
        chunks.clear();
        if (c.skinned)
            showArm(5);
        else
            showCube();
        entity.showEdge = c.edge;
        // The counts and parameters below are set in every case, so patchMode alone has to decide
        // between programs 410 and 412. The ghost ignores it and stays with 1.
        entity.patchMode = c.patch ? 1 : 0;
        entity.patchCount = 2;
        entity.patchTotal = 10;
        entity.patchParam1 = 3.0f;
        entity.patchParam2 = 0.5f;
        stack.reset();
        context.draws.clear();
        if (c.ghost)
            QXMeshPasses::drawGhostEntity(entity, &stack, &record);
        else
            QXMeshPasses::drawGlowEntity(entity, &stack, &record);
        ASSERT_EQ(context.draws.size(), 1u) << c.what;
        const DrawRecord& d = context.draws[0];
        EXPECT_TRUE(usedProgram(d, c.program)) << c.what;
        EXPECT_TRUE(usedDeclaration(d, c.skinned ? 1 : 0)) << c.what;
        EXPECT_EQ(d.streams.count(2), 1u) << c.what << ": normals";
        EXPECT_FLOAT_EQ(context.getConstants(0, CONST_ACOLOR)[3], c.alpha) << c.what;
        EXPECT_FALSE(d.state.depthWrite) << c.what;
        EXPECT_EQ(d.state.blendSource, QXContext::BLEND_SRC_ALPHA) << c.what;
        EXPECT_EQ(d.state.blendDestination, QXContext::BLEND_INV_SRC_ALPHA) << c.what;
        // The glow shows over everything outside a stencilled body; the
        // ghost lies on the body, pulled towards the eye.
        EXPECT_EQ(d.state.depthCompare, c.ghost ? QXContext::COMPARE_LESS : QXContext::COMPARE_ALWAYS) << c.what;
        EXPECT_EQ(d.state.depthBias, c.ghost ? -0.001f : 0.0f) << c.what;
        EXPECT_EQ(d.state.stencilCompare, c.ghost ? QXContext::COMPARE_ALWAYS : QXContext::COMPARE_EQUAL) << c.what;
        // The record functions are called directly here, without renderEntityPasses, and add
        // triangles but no draw call.
        EXPECT_EQ(stack.drawCalls, 0) << c.what;
        EXPECT_GT(stack.triangles, 0) << c.what;
        if (!c.skinned) {
            // Placed by the record's matrix, not the stack's.
            QXMatrix3D expected;
            // The record's matrix is applied first and the camera's second; swapping the two would
            // give a different product.
            QXMatrix3D::multiply(record.matrix, camera.viewProjectionMatrix(), expected);
            const std::vector<float>& mvp = context.getConstants(0, CONST_MVP_MATRIX);
            ASSERT_EQ(mvp.size(), 16u) << c.what;
            for (int i = 0; i < 16; ++i)
                EXPECT_FLOAT_EQ(mvp[static_cast<size_t>(i)], expected.m[i]) << c.what << " [" << i << "]";
        }
        if (!c.ghost) {
            const std::vector<float>& glow = context.getConstants(1, CONST_GLOW_COLOR);
            EXPECT_EQ(glow, (std::vector<float>{0.0f, 0.6f, 0.8f, 2.0f})) << c.what;
        }
    }
}

TEST_F(MeshPassTest, PatchParamsCarryTheThresholdRampAndNoiseTiling)
{
    // patchParams = (p, ramp, tiling): in 1 - 2 / 10, the ramp a tenth of the
    // second shape value (at least 0.01), the tiling the first.
    showCube();
    entity.patchMode = 1;
    entity.patchCount = 2;
    entity.patchTotal = 10;
    entity.patchParam1 = 3.0f;
    entity.patchParam2 = 0.5f;
    draw();
    ASSERT_EQ(context.draws.size(), 1u);
    const std::vector<float>& params = context.getConstants(1, CONST_PATCH_PARAMS);
    ASSERT_GE(params.size(), 3u);
    EXPECT_FLOAT_EQ(params[0], 0.8f);
    EXPECT_FLOAT_EQ(params[1], 0.05f);
    EXPECT_FLOAT_EQ(params[2], 3.0f);
    // A tenth of zero would be a ramp of no width, so the lower limit of 0.01 takes over.
    entity.patchParam2 = 0.0f;
    draw();
    EXPECT_FLOAT_EQ(context.getConstants(1, CONST_PATCH_PARAMS)[1], 0.01f);
}

TEST_F(MeshPassTest, ChunkWithoutDeviceBuffersIsQueuedWhileTheFrameIsInFlight)
{
    showCube();
    QXChunk* body = cube.chunks[0];
    // The test depends on this: a chunk that already had its buffers would be drawn without any
    // queueing.
    ASSERT_FALSE(body->hasGPU());
    QXContext::frameEnded = true;
    draw();
    EXPECT_TRUE(context.draws.empty());
    EXPECT_TRUE(QXFreeGPUManager::instance()->isPending(body));
    // Taken off the queue by hand, so the second draw has to make the buffers itself and the
    // shared manager keeps no pointer to this fixture's chunk.
    QXFreeGPUManager::instance()->remove(body);
    QXContext::frameEnded = false;
    draw();
    EXPECT_EQ(context.draws.size(), 1u);
}

TEST_F(MeshPassTest, CrossFadeBlendsThePosesFor150Milliseconds)
{
    showArm(30);
    entity.prevSkeleton = &skeleton;
    entity.prevFrame = 0;
    entity.blendStartTime = 0;
    // One millisecond before the fade ends, so t is 149 / 150, about 0.993, and the old pose still
    // has a small share.
    scheduler.advance(149.0f);
    draw();
    QXChunk* chunk = arm.chunks[0];
    // Both poses are copied, since the chunk keeps only a few and a later request may overwrite
    // the one a reference points to.
    const std::vector<float> before = *QXChunkBones::getSkinMatrices(chunk, &skeleton, 0);
    const std::vector<float> after = *QXChunkBones::getSkinMatrices(chunk, &skeleton, 30);
    const std::vector<float>& sent = context.getConstants(0, CONST_BONE_MATRICES);
    ASSERT_EQ(sent.size(), after.size());
    const float t = static_cast<float>(static_cast<int>(scheduler.getRunningTime())) / 150.0f;
    bool differs = false;
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_NEAR(sent[i], (1.0f - t) * before[i] + t * after[i], 1e-5f) << i;
        differs = differs || std::fabs(before[i] - after[i]) > 1e-3f;
    }
    // Guards the loop above: if the two poses were equal, any blend of them would pass.
    EXPECT_TRUE(differs);

    // Now 154 ms in and past the 150, so the new pose must arrive exactly, with no trace of the
    // old one.
    scheduler.advance(5.0f);
    draw();
    EXPECT_EQ(context.getConstants(0, CONST_BONE_MATRICES), after);
}

// The asset purge starts with the first mesh drawn: before that a texture
// the queue keeps for nobody stays however long it idles; from then on one
// unused for three minutes leaves the queue's table at the next check.
TEST_F(MeshPassTest, AssetPurgeStartsWithTheFirstMeshDrawn)
{
    QXAssets assets;
    QXTexture* loaded = context.createTexture(1, 1, QXContext::TEXTURE_BGRA, false, false, nullptr);
    // The purge may delete the texture during the test. The weak reference tells the clean-up at
    // the end whether it still exists.
    QXWeakRef<QXObject> alive(loaded);
    assets.Textures["never-drawn.png"] = loaded;
    // The clock moves in steps of one second, with the draw before each step, so the purge's
    // periodic checks get to run as they would in play.
    const auto runFor = [this](int seconds, bool drawMesh) {
        for (int i = 0; i < seconds; ++i) {
            if (drawMesh)
                draw();
            scheduler.advance(1000.0f);
        }
    };

    runFor(300, false);
    EXPECT_EQ(assets.getTexture("never-drawn.png"), loaded) << "no mesh drawn yet";

    // As if the texture had been drawn just now, then a mesh every second.
    loaded->lastUseMs = static_cast<int>(scheduler.getRunningTime());
    showCube();
    runFor(170, true);
    EXPECT_EQ(assets.getTexture("never-drawn.png"), loaded) << "idle for less than three minutes";
    // 170 + 30 = 200 seconds idle, past the limit of 180 with some room for the interval between
    // checks.
    runFor(30, true);
    EXPECT_EQ(assets.getTexture("never-drawn.png"), nullptr) << "idle for more than three minutes";

    assets.Textures.clear();
    QXDisposePool::instance()->drain();
    // Deleted here only if it is still alive; deleting it without the check could free it twice.
    if (QXObject* left = alive.get()) {
        left->dispose();
        delete left;
    }
}

// A clock run past the int range: the draw stamps its models' last use and
// the asset purge judges them with the time saturated, not overflowed.
TEST_F(MeshPassTest, DrawsWithAClockPastTheIntRange)
{
    QXAssets assets;
    showCube();
    draw();
    // 3.0e9 ms is above the int maximum of 2147483647, and converting such a float to int directly
    // is undefined behaviour in C++.
    scheduler.advance(3.0e9f);
    draw();
    EXPECT_EQ(context.draws.size(), 1u);
    EXPECT_EQ(cube.lastUseMs, std::numeric_limits<int>::max());
}

// The lit pass draws a chunk in the cheaper forms of its program where they
// change no pixel: two bones for a mesh whose vertices weight at most two,
// no alpha test and no blending over an opaque texture at full alpha. The
// library program stays the one bound; the form is compiled beside it.
TEST_F(MeshPassTest, LitPassTakesTheTwoBoneAndOpaqueFormsOnlyWhereTheyChangeNothing)
{
    QXBitmapData solid(4, 4), holed(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            solid.setPixel(x, y, 0xFF3CA0DCu);
            // A single texel with alpha 0 is enough: the whole texture must then count as not
            // opaque.
            holed.setPixel(x, y, x == 0 && y == 0 ? 0x003CA0DCu : 0xFF3CA0DCu);
        }
    std::unique_ptr<QXTexture> opaque(context.createTexture(4, 4, QXContext::TEXTURE_BGRA, false, false, &solid));
    std::unique_ptr<QXTexture> holey(context.createTexture(4, 4, QXContext::TEXTURE_BGRA, false, false, &holed));
    // The arm's middle ring with a third weight on its second bone: the same
    // pose, but a vertex of three weights.
    QXMesh threeWeights;
    modelfix::Mesh model = modelfix::armMesh();
    for (size_t v = 0; v < model.chunks[0].boneWeights.size(); ++v) {
        if (model.chunks[0].boneWeights[v] == modelfix::packBytes(128, 127, 0, 0)) {
            model.chunks[0].boneIndices[v] = modelfix::packBytes(0, 1, 1, 255);
            // The weights still add up to 255, and the second bone keeps its share: 100 + 27 =
            // 127, as before, now split over two slots that both name bone 1.
            model.chunks[0].boneWeights[v] = modelfix::packBytes(128, 100, 27, 0);
        }
    }
    ASSERT_TRUE(readWhole(threeWeights, modelfix::writeMesh(model), "m/arm3.mesh"));
    ASSERT_EQ(arm.chunks[0]->weightSlotsUsed(), 2);
    ASSERT_EQ(threeWeights.chunks[0]->weightSlotsUsed(), 3);

    // A null texture stands for the fixture's own. The form is the id expected to be compiled, and
    // plain 101 means that no variant is.
    struct Case {
        const char* name;
        QXMesh* mesh;
        QXTexture* texture;
        float alpha;
        int form;
        bool blends;
    } cases[] = {
        {"two weights, texture of unknown alpha", &arm, nullptr, 1.0f, 101 | PROGRAM_TWO_BONES, true},
        {"three weights", &threeWeights, nullptr, 1.0f, 101, true},
        {"two weights, opaque texture", &arm, opaque.get(), 1.0f, 101 | PROGRAM_TWO_BONES | PROGRAM_OPAQUE_TEXTURE,
         false},
        {"opaque texture at half alpha", &threeWeights, opaque.get(), 0.5f, 101 | PROGRAM_OPAQUE_TEXTURE, true},
        {"a transparent texel", &threeWeights, holey.get(), 1.0f, 101, true},
    };
    showArm(10);
    for (const Case& c : cases) {
        // Emptied before each case, so that whatever is found compiled afterwards was asked for by
        // this draw.
        QXProgramCache::instance()->dispose();
        entity.mesh = c.mesh;
        chunks.back()->texture.reset(c.texture ? c.texture : texture.get());
        draw(c.alpha);
        ASSERT_EQ(context.draws.size(), 1u) << c.name;
        EXPECT_TRUE(usedProgram(context.draws[0], 101)) << c.name;
        std::set<int> forms;
        // Tries each variant bit alone and then both together, so the set shows an unexpected form
        // as well as a missing one.
        for (int variant : {int(PROGRAM_TWO_BONES), int(PROGRAM_OPAQUE_TEXTURE), kProgramVariantBits}) {
            if (QXProgramCache::instance()->isCompiled(101 | variant))
                forms.insert(101 | variant);
        }
        EXPECT_EQ(forms, c.form == 101 ? std::set<int>() : std::set<int>{c.form}) << c.name;
        EXPECT_EQ(context.draws[0].state.blendSource, c.blends ? QXContext::BLEND_SRC_ALPHA : QXContext::BLEND_ONE)
            << c.name;
        EXPECT_EQ(context.draws[0].state.blendDestination,
                  c.blends ? QXContext::BLEND_INV_SRC_ALPHA : QXContext::BLEND_ZERO)
            << c.name;
    }
    // The render chunk outlives the two local textures, so it is given the fixture's texture again
    // before they are destroyed.
    chunks.back()->texture.reset(texture.get());
    QXProgramCache::instance()->dispose();
}
