/*
 * Draws one entity's mesh in each pass that the pass plan asks for. renderEntityPasses makes the
 * plan, clears and rebuilds the bone data of the render chunks, then runs the passes in order.
 * Most passes only fill a LoopPass and hand it to runChunkLoop, while the lit pass has its own
 * loop because program, blending, fog and streams vary by chunk. Glow records queued by the normal
 * pass come back later through drawGlowEntity and drawGhostEntity, which build the bone data
 * again. A resource queued for upload ends the running pass early.
 */
#include "render/scene/QXMeshPasses.h"

#include <algorithm>
#include <cmath>

#include "assets/QXAssets.h"
#include "core/QXScheduler.h"
#include "core/ScriptNumber.h"
#include "display/QXGlowRecord.h"
#include "display/QXRenderStateStack.h"
#include "display/QXRenderTexture.h"
#include "display/QXResourceManager.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "model/QXObj3D.h"
#include "model/QXRenderChunk.h"
#include "model/QXRibbon.h"
#include "model/QXSkeleton.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXDeclarationCache.h"
#include "render/QXDrawSetup.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "render/QXShaderConstants.h"
#include "render/QXShaderLibrary.h"
#include "render/QXTexture.h"
#include "render/scene/QXBoneBlend.h"
#include "render/scene/QXChunkBones.h"
#include "render/scene/QXEntityDrawState.h"
#include "render/scene/QXEntityPassPlan.h"
#include "render/scene/QXLitChunkFlags.h"
#include "render/scene/QXReflectionMap.h"
#include "render/scene/QXShadowMap.h"

namespace {

constexpr int kVertexStage = 0;
constexpr int kPixelStage = 1;

void setVector(int stage, int id, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    QXContext::instance->setProgramVectors(stage, id, v, 1);
}

void setMatrix(int id, const QXMatrix3D& matrix)
{
    QXContext::instance->setProgramMatrix(kVertexStage, id, &matrix, 0);
}

// Without a scheduler the time stays at 0, so flow and pulse effects stand still instead of
// failing.
int nowMs()
{
    QXScheduler* scheduler = QXScheduler::instance();
    return scheduler ? ScriptNumber::toInteger<int>(scheduler->getRunningTime()) : 0;
}

float nowSeconds()
{
    return static_cast<float>(nowMs()) / 1000.0f;
}

QXTexture* namedTexture(const char* name, const char* fallback)
{
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return nullptr;
    QXObject* found = assets->getTexture(name);
    // The fallback is tried only when the first name finds nothing. A found object that is not a
    // texture gives null through the cast, with no second try.
    if (!found && fallback)
        found = assets->getTexture(fallback);
    return dynamic_cast<QXTexture*>(found);
}

void bindTexture(int sampler, QXTexture* texture, bool wrap, bool point = false)
{
    // Touching marks the texture as in use with the GPU manager before the bind. A null texture
    // skips this but is still passed on to the context.
    if (texture)
        QXFreeGPUManager::instance()->touch(texture);
    QXContext::instance->bindTexture(sampler, texture, wrap, point);
}

// While a frame is in flight, a resource without its device objects is
// queued for upload and the entity's pass ends here; otherwise it is made now.
bool ensureUploaded(QXObject* resource)
{
    // Null counts as ready, so callers can pass an optional resource straight in. They must
    // therefore test the texture for null themselves afterwards, as the chunk loops do.
    if (!resource || resource->hasGPU())
        return true;
    if (QXContext::frameEnded) {
        QXFreeGPUManager::instance()->addPending(resource);
        return false;
    }
    // A failed upload leaves the resource without device objects, which
    // draws nothing; the next frame tries again.
    resource->uploadGPU();
    return true;
}

// The chunk a render chunk names, when the mesh has it; null otherwise.
QXChunk* chunkOf(const QXEntityDrawState& entity, const QXRenderChunk* renderChunk)
{
    if (!entity.mesh || renderChunk->chunkIndex < 0)
        return nullptr;
    const size_t index = static_cast<size_t>(renderChunk->chunkIndex);
    return index < entity.mesh->chunks.size() ? entity.mesh->chunks[index] : nullptr;
}

// A skin array this frame; palettes never exceed the 96 rows a program
// holds.
bool isSkinned(const QXRenderChunk* renderChunk, const QXChunk* chunk)
{
    return renderChunk->poseConstants != nullptr && !chunk->palette.empty();
}

bool isPatched(const QXEntityDrawState& entity)
{
    // Mode 1 is patched until the count reaches the total, mode 2 until it falls to zero. Once the
    // effect has run out this turns false and the chunk goes back to the ordinary programs.
    return (entity.patchMode == 1 && entity.patchCount < entity.patchTotal) ||
           (entity.patchMode == 2 && entity.patchCount > 0);
}

void setPatchInputs(const QXEntityDrawState& entity, int sampler)
{
    // With 5 of 20 patches the share is 0.25, so p is 0.25 in mode 2 and 0.75 in mode 1. A total
    // of zero gives a share of 0 instead of a division by zero.
    const float share = entity.patchTotal > 0 ? static_cast<float>(entity.patchCount) / entity.patchTotal : 0.0f;
    const float p = entity.patchMode == 2 ? share : 1.0f - share;
    // patchParams = (p, ramp width, noise tiling): the ramp is a tenth of the
    // second shape value (never below 0.01), the tiling the first.
    setPatchParamsConstant(p, entity.patchParam1, std::max(entity.patchParam2 * 0.1f, 0.01f));
    setPatchColorConstant(entity.patchColor.r, entity.patchColor.g, entity.patchColor.b);
    bindTexture(sampler, namedTexture("tex_noise", "tex_white"), true);
}

// M0 with the render chunk's single bone matrix in front when it has one.
QXMatrix3D chunkMatrix(const QXRenderChunk* renderChunk, const QXMatrix3D& base)
{
    if (!renderChunk->poseMatrix)
        return base;
    QXMatrix3D m;
    QXMatrix3D::multiply(*renderChunk->poseMatrix, base, m);
    return m;
}

void setWorldMatrixConstant(const QXEntityDrawState& entity, const QXMatrix3D* boneMatrix)
{
    // The object is read without a test, so whoever starts the pass must have made sure it is
    // still alive. The bone matrix goes in front of the world matrix, the same order chunkMatrix
    // uses for the MVP.
    const QXMatrix3D& world = entity.object.get()->getWorldMatrix();
    if (!boneMatrix) {
        setMatrix(CONST_WORLD_MATRIX, world);
        return;
    }
    QXMatrix3D m;
    QXMatrix3D::multiply(*boneMatrix, world, m);
    setMatrix(CONST_WORLD_MATRIX, m);
}

QXMatrix3D stackTimes(QXRenderStateStack* stack, QXCamera& camera)
{
    // The stack's matrix comes first and the camera's second. The camera is a parameter because
    // the shadow and reflection maps look through their own.
    QXMatrix3D m;
    QXMatrix3D::multiply(stack->current().matrix, camera.viewProjectionMatrix(), m);
    return m;
}

void drawChunkTriangles(QXChunk* chunk, QXRenderStateStack* stack)
{
    QXFreeGPUManager::instance()->touch(chunk);
    // The count feeds the frame statistics: a chunk of 36 indices adds 12 triangles. The touch
    // above tells the GPU manager that the chunk's buffers are in use.
    stack->triangles += chunk->indexCount / 3;
    QXContext::instance->drawIndexed(chunk->getIndexBuffer(), 0, -1);
}

// One pass of the shared chunk loop: its programs, states and uniforms.
struct LoopPass {
    int programId = 0;
    // Takes the place of programId when patchApplies is set and the entity is patched. Both ids
    // name the unskinned program, and the loop adds 1 for the skinned twin, so the id after each
    // must be that twin.
    int patchProgramId = 0;
    int blendKind = QXRenderContext::BLEND_REPLACE;
    bool depthWrite = true;
    bool depthTest = true;
    bool stencilTest = false;
    bool stencilWrite = false;
    bool depthBias = false;
    bool bindNormals = true;
    bool patchApplies = true;
    // The base matrix, null for passes that place by world matrix.
    const QXMatrix3D* base = nullptr;
    // The ghost record whose pose replaces the entity's, or none, and the
    // array its skin rows are built in.
    const QXGhostPose* ghost = nullptr;
    std::vector<float>* ghostRows = nullptr;
    void (*uniforms)(const QXEntityDrawState& entity, QXRenderStateStack* stack, const QXRenderChunk* renderChunk,
                     const void* data) = nullptr;
    // Handed untouched to the uniforms callback, which casts it to the type its own pass stored:
    // GhostStep for ghosts, GlowSource for glow records. It points at a local of the caller and
    // must stay valid until runChunkLoop returns.
    const void* data = nullptr;
};

// Bone data of a chunk under a ghost's pose (no cross-fade). The skin rows
// are built into the pass's own array, not the chunk's cache: a trail of
// more poses than the cache keeps would push out the entity's current pose,
// which the lit pass still reads after the ghosts.
struct GhostBones {
    // At most one of the two pointers is set. With a null skin the chunk is drawn by the unskinned
    // program, and with a null matrix as well it is placed by the pass's base matrix alone.
    const std::vector<float>* skin = nullptr;
    const QXMatrix3D* matrix = nullptr;
};

GhostBones ghostBones(QXChunk* chunk, const QXGhostPose& pose, std::vector<float>* rows)
{
    GhostBones bones;
    if (QXChunkBones::isSkinnable(chunk, pose.skeleton))
        bones.skin = QXChunkBones::buildSkinMatrices(chunk, pose.skeleton, pose.frame, rows);
    else
        bones.matrix = QXChunkBones::getBoneMatrix(chunk, pose.skeleton, pose.frame);
    return bones;
}

// The shared chunk loop; false when the entity's pass ended on an upload.
bool runChunkLoop(QXEntityDrawState& entity, QXRenderStateStack* stack, const LoopPass& pass)
{
    QXContext* context = QXContext::instance;
    // Being patched is a matter of the whole entity, so it is worked out once and holds for every
    // chunk of this pass.
    const bool patch = pass.patchApplies && isPatched(entity);
    for (QXRenderChunk* renderChunk : entity.renderChunks) {
        QXChunk* chunk = chunkOf(entity, renderChunk);
        if (!chunk || chunk->vertexCount <= 0 || chunk->indexCount <= 0)
            continue;
        // Effect and light chunks are left out here: of the passes, only the lit one draws them,
        // with programs of their own.
        if (chunk->kind != QXChunk::KIND_DRAWN && chunk->kind != QXChunk::KIND_PLANE)
            continue;
        if (!ensureUploaded(chunk))
            return false;
        QXTexture* texture = renderChunk->getTexture();
        // Returning false gives up the rest of the pass, not just this chunk. Chunks drawn before
        // it stay drawn, and those after it wait for a later draw.
        if (!ensureUploaded(texture))
            return false;
        if (!texture)
            continue;

        // By default the chunk takes the pose that prepareBoneData left on the render chunk. A
        // ghost replaces all four values together, so that the position buffer chosen further down
        // belongs to the same pose as the matrices.
        const std::vector<float>* skin = nullptr;
        const QXMatrix3D* boneMatrix = renderChunk->poseMatrix;
        QXSkeleton* skeleton = entity.skeleton;
        int frame = entity.frame;
        if (pass.ghost) {
            const GhostBones bones = ghostBones(chunk, *pass.ghost, pass.ghostRows);
            skin = bones.skin;
            boneMatrix = bones.matrix;
            skeleton = pass.ghost->skeleton;
            frame = pass.ghost->frame;
        }
        const bool skinned = pass.ghost ? skin != nullptr : isSkinned(renderChunk, chunk);
        const int s = skinned ? 1 : 0;
        const int cull = chunk->kind == QXChunk::KIND_DRAWN ? QXContext::CULL_CW : QXContext::CULL_NONE;
        // The two-bone variant is only for skinned chunks whose vertices use at most two weight
        // slots. Its bit is put on after the skinned offset has been added, since that offset
        // selects the program the bit modifies.
        const int twoBones = skinned && chunk->weightSlotsUsed() <= 2 ? PROGRAM_TWO_BONES : 0;
        setupDraw(((patch ? pass.patchProgramId : pass.programId) + s) | twoBones, pass.blendKind, cull,
                  pass.depthWrite, pass.depthTest, pass.stencilTest, pass.stencilWrite, pass.depthBias);
        if (skinned) {
            const float* rows = pass.ghost ? skin->data() : renderChunk->poseConstants;
            // A palette entry takes 12 floats, which is three four-float vectors. A palette of 30
            // bones is 360 floats and goes up as 90 vectors.
            const size_t floats = pass.ghost ? skin->size() : chunk->palette.size() * 12;
            context->setProgramVectors(kVertexStage, CONST_BONE_MATRICES, rows, static_cast<int>(floats / 4));
        }
        // Passes without a base matrix, such as the projected shadow, send world and
        // view-projection matrices from their uniforms callback instead.
        if (pass.base) {
            QXMatrix3D mvp = *pass.base;
            // prepareBoneData gives a render chunk either skin rows or a bone matrix, not both, so
            // a skinned chunk keeps the plain base here and gets its pose from the rows alone.
            if (boneMatrix)
                QXMatrix3D::multiply(*boneMatrix, *pass.base, mvp);
            setMatrix(CONST_MVP_MATRIX, mvp);
        }
        if (pass.uniforms)
            pass.uniforms(entity, stack, renderChunk, pass.data);
        if (patch)
            setPatchInputs(entity, 1);
        context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(skinned ? 1 : 0));
        // A skinned chunk binds its base positions plus bone indices and weights, and the program
        // applies the pose. An unskinned one binds the position buffer chosen for this skeleton
        // and frame, which is why a ghost has to bring its own pair.
        if (skinned) {
            context->bindVertexBuffer(chunk->getBoneIndexBuffer(), 4);
            context->bindVertexBuffer(chunk->getBoneWeightBuffer(), 5);
            context->bindVertexBuffer(chunk->getBasePositionBuffer(), 0);
        } else {
            context->bindVertexBuffer(QXChunkBones::getPositionBuffer(chunk, skeleton, frame), 0);
        }
        context->bindVertexBuffer(chunk->getUVBuffer(), 1);
        if (pass.bindNormals)
            context->bindVertexBuffer(chunk->getNormalBuffer(), 2);
        bindTexture(0, texture, true);
        drawChunkTriangles(chunk, stack);
    }
    return true;
}

float passAlpha(const QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    // The same rule as QXEntityPassPlan::passAlpha, written for the draw state. The two have to be
    // kept equal when either changes.
    const float alpha = stack->current().alpha;
    return entity.showEdge ? alpha : alpha * 0.5f;
}

void shadowMapUniforms(const QXEntityDrawState& entity, QXRenderStateStack* stack, const QXRenderChunk*, const void*)
{
    setVector(kVertexStage, CONST_ACOLOR, 1.0f, 1.0f, 1.0f, passAlpha(entity, stack));
    setVector(kPixelStage, CONST_COLORTEST, 0.5f, 1.0f, 0.0f, 0.001f);
    setVector(kPixelStage, CONST_SHADOW_MAPS, 2.0f, 3.0f, 4.0f, 0.999f);
}

void reflectionUniforms(const QXEntityDrawState& entity, QXRenderStateStack* stack, const QXRenderChunk*, const void*)
{
    const QXColor& c = entity.object.get()->color;
    setVector(kVertexStage, CONST_ACOLOR, c.r, c.g, c.b, stack->current().alpha);
    setVector(kPixelStage, CONST_COLORTEST, 0.5f, 1.0f, 0.0f, 0.0f);
    setVector(kPixelStage, CONST_ADDCOLOR, 0.0f, 0.0f, 0.0f, 0.0f);
}

void depthUniforms(const QXEntityDrawState& entity, QXRenderStateStack* stack, const QXRenderChunk* renderChunk,
                   const void*)
{
    setWorldMatrixConstant(entity, renderChunk->poseMatrix);
    setVector(kVertexStage, CONST_ACOLOR, 1.0f, 1.0f, 1.0f, passAlpha(entity, stack));
    // Sends both distances and the span between them: 200 and 1000 go up as (200, 1000, 800). The
    // loop has already set the MVP, and the world matrix is sent besides it.
    setVector(kPixelStage, CONST_DEPTH_PARAMS, QXRenderer::sDepthDistance1, QXRenderer::sDepthDistance2,
              QXRenderer::sDepthDistance2 - QXRenderer::sDepthDistance1, 0.0f);
    setCameraPosConstant();
}

void projectedShadowUniforms(const QXEntityDrawState& entity, QXRenderStateStack* stack,
                             const QXRenderChunk* renderChunk, const void*)
{
    // This pass has no base matrix, so the loop sets no MVP, and the world and view-projection
    // matrices go up separately here.
    setWorldMatrixConstant(entity, renderChunk->poseMatrix);
    setMatrix(CONST_VIEW_PROJ_MATRIX, QXCamera::getRenderCamera().viewProjectionMatrix());
    setVector(kVertexStage, CONST_ACOLOR, 0.1f, 0.1f, 0.1f, stack->current().alpha * 0.5f);
    // The light direction goes up as it is stored. The lit pass sends the same vector negated, so
    // the two calls cannot be swapped for each other.
    const QXVector3& light = QXRenderContext::sLightDir;
    setVector(kPixelStage, CONST_LIGHT_DIR, light.x, light.y, light.z, 1.0f);
}

void edgeUniforms(const QXEntityDrawState&, QXRenderStateStack* stack, const QXRenderChunk*, const void*)
{
    setVector(kVertexStage, CONST_ACOLOR, 0.0f, 0.8f, 0.8f, stack->current().alpha * 0.5f);
    setVector(kVertexStage, CONST_EDGE_SIZE, 1.5f, 1.5f, 1.5f, 0.0f);
}

struct GhostStep {
    int index;
    int count;
};

void ghostUniforms(const QXEntityDrawState& entity, QXRenderStateStack* stack, const QXRenderChunk*, const void* data)
{
    const GhostStep* step = static_cast<const GhostStep*>(data);
    const QXColor& c = entity.object.get()->color;
    // Opacity rises with the position in the history, up to half the stack's alpha. With four
    // poses at alpha 1 the steps are 0.125, 0.25, 0.375 and 0.5.
    setVector(kVertexStage, CONST_ACOLOR, c.r, c.g, c.b,
              static_cast<float>(step->index + 1) * stack->current().alpha * 0.5f / static_cast<float>(step->count));
    setVector(kPixelStage, CONST_ADDCOLOR, entity.ghostColor.r, entity.ghostColor.g, entity.ghostColor.b, 0.0f);
}

// The world matrix and alpha of a glow list record, or of the stack's top.
struct GlowSource {
    QXMatrix3D matrix;
    float alpha = 1.0f;
};

void glowUniforms(const QXEntityDrawState& entity, QXRenderStateStack*, const QXRenderChunk* renderChunk,
                  const void* data)
{
    const float alpha = static_cast<const GlowSource*>(data)->alpha;
    // The world matrix is the object's current one, while the MVP set by the loop comes from the
    // matrix kept in the glow record.
    setWorldMatrixConstant(entity, renderChunk->poseMatrix);
    setVector(kVertexStage, CONST_ACOLOR, 1.0f, 1.0f, 1.0f, entity.showEdge ? alpha : alpha * 0.5f);
    // The glow layer lights its rim from the direction the script gave; the
    // rotated one is the lit pass's outline.
    const QXVector3& g = QXRenderContext::sGlowDirGiven;
    setVector(kPixelStage, CONST_GLOW_DIR, -g.x, -g.y, -g.z, 0.0f);
    // The glow layer's own rim colour and falloff, not the outline's.
    setVector(kPixelStage, CONST_GLOW_COLOR, 0.0f, 0.6f, 0.8f, 2.0f);
}

void ghostEntityUniforms(const QXEntityDrawState& entity, QXRenderStateStack*, const QXRenderChunk* renderChunk,
                         const void* data)
{
    const float alpha = static_cast<const GlowSource*>(data)->alpha;
    setWorldMatrixConstant(entity, renderChunk->poseMatrix);
    // Half of what glowUniforms writes in each case: a record alpha of 0.8 becomes 0.4 for an
    // outlined entity and 0.2 for the rest.
    setVector(kVertexStage, CONST_ACOLOR, 1.0f, 1.0f, 1.0f, entity.showEdge ? alpha * 0.5f : alpha * 0.25f);
    setVector(kPixelStage, CONST_ADDCOLOR, 0.0f, 0.0f, 0.0f, 0.0f);
}

void touchResource(QXObject* resource)
{
    if (resource)
        resource->lastUseMs = nowMs();
}

}  // namespace

namespace QXMeshPasses {

void prepareBoneData(QXEntityDrawState& entity)
{
    if (!entity.mesh)
        return;
    const int now = nowMs();
    // Blending needs an earlier skeleton and a switch that is still recent. The weight t runs from
    // 0 to 1 over the fade: 60 ms into a fade of 150 ms it is 0.4. Once the fade is over t is not
    // used.
    const bool blending = entity.prevSkeleton && now - entity.blendStartTime < QXBoneBlend::kCrossFadeMs;
    const float t = static_cast<float>(now - entity.blendStartTime) / QXBoneBlend::kCrossFadeMs;
    for (QXRenderChunk* renderChunk : entity.renderChunks) {
        // Bone data already present is kept, so a caller that wants the current pose must set both
        // pointers to null first, as renderEntityPasses and drawGlowRecord do. Skipping that would
        // draw with the pose of an earlier call.
        if (renderChunk->poseConstants || renderChunk->poseMatrix)
            continue;
        QXChunk* chunk = chunkOf(entity, renderChunk);
        if (!chunk)
            continue;
        if (QXChunkBones::isSkinnable(chunk, entity.skeleton)) {
            // Blended rows are written into the render chunk's own fadeConstants, while plain ones
            // come from the chunk's shared cache. In both cases poseConstants only borrows the
            // memory, which is another reason to fetch it again for each draw.
            const std::vector<float>* rows =
                blending ? QXChunkBones::getBlendedSkinMatrices(chunk, entity.prevSkeleton, entity.prevFrame,
                                                                entity.skeleton, entity.frame, t,
                                                                &renderChunk->fadeConstants)
                         : QXChunkBones::getSkinMatrices(chunk, entity.skeleton, entity.frame);
            // Empty rows become null, so that isSkinned answers false and the chunk does not reach
            // a skinned program without matrices.
            renderChunk->poseConstants = rows && !rows->empty() ? rows->data() : nullptr;
        } else {
            // The matrix for the fade is allocated the first time this chunk blends and used again
            // in later fades. Outside a fade poseMatrix points at the matrix getBoneMatrix
            // returns.
            if (blending && !renderChunk->fadeMatrix)
                renderChunk->fadeMatrix.reset(new QXMatrix3D());
            renderChunk->poseMatrix = blending ? QXChunkBones::getBlendedBoneMatrix(
                                                     chunk, entity.prevSkeleton, entity.prevFrame, entity.skeleton,
                                                     entity.frame, t, renderChunk->fadeMatrix.get())
                                               : QXChunkBones::getBoneMatrix(chunk, entity.skeleton, entity.frame);
        }
    }
}

void renderEntityPasses(QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    QXObj3D* object = entity.object.get();
    if (!object || !QXContext::instance)
        return;
    QXEntityPassInput input;
    input.ready = !entity.renderChunks.empty() && entity.frameReady && entity.mesh && entity.mesh->isLoaded();
    input.showShadow = entity.showShadow;
    input.showGlow = entity.showGlow;
    input.showGhost = entity.showGhost;
    input.showEdge = entity.showEdge;
    input.drawBody = entity.drawBody;
    input.openReflection = entity.openReflection;
    input.parentIsEntity = entity.parentIsEntity;
    input.parentIsAvatar = entity.parentIsAvatar;
    input.parentIsParticleSystem = entity.parentIsParticleSystem;
    input.alpha = stack->current().alpha;
    const QXEntityPassPlan plan = QXEntityPassPlan::make(input);
    // These are the two early exits of the plan, tested again because an empty plan alone does not
    // end the draw. An entity left out during the glow pass, for example, still goes on to have
    // its use stamped and its bone data made, though no pass runs.
    if (!input.ready || (QXRenderer::sDrawingMask && !entity.parentIsParticleSystem))
        return;

    // The asset purge runs from the first mesh drawn on: until then nothing
    // stamps the last use of the models it would judge.
    QXResourceManager::instance();
    // Stamps the time of last use, which the purge goes by. This is done even when the plan turns
    // out to hold no pass.
    touchResource(entity.mesh);
    touchResource(entity.skeleton);
    // Pointers from an earlier draw may show another frame, and prepareBoneData leaves any chunk
    // that still has one alone. They must be cleared before it is called.
    for (QXRenderChunk* renderChunk : entity.renderChunks) {
        renderChunk->poseConstants = nullptr;
        renderChunk->poseMatrix = nullptr;
    }
    prepareBoneData(entity);

    stack->drawCalls += plan.drawCalls;
    if (plan.shadowMap)
        drawShadowMapPass(entity, stack);
    if (plan.reflection)
        drawReflectionPass(entity, stack);
    if (plan.depth)
        drawDepthPass(entity, stack);
    if (plan.glowRecord) {
        // Matrix and alpha are stored in the record because the stack will have moved on by the
        // time the glow list is drawn.
        QXGlowRecord record;
        record.entity = object;
        record.matrix = stack->current().matrix;
        record.alpha = stack->current().alpha;
        QXGlowRecord::list().push_back(record);
    }
    // Only raises the request. updateOffscreenMaps draws the map the next time it runs with
    // shadows on, and then clears the flag.
    if (plan.requestShadowUpdate)
        QXRenderer::sUpdateShadowMap = true;
    if (plan.projectedShadow)
        drawProjectedShadowPass(entity, stack);
    // Ghosts and outline come before the body and write no depth, so the lit pass drawn last is
    // not held back by them and covers them where they overlap.
    if (plan.ghost)
        drawGhostPass(entity, stack);
    if (plan.edge)
        drawEdgePass(entity, stack);
    if (plan.lit)
        drawLitPass(entity, stack);
}

void drawShadowMapPass(QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    // The plan makes the same test, and repeating it keeps the rule for a direct call: alpha 0.5
    // still casts, 0.49 does not.
    if (stack->current().alpha < 0.5f)
        return;
    const QXMatrix3D base = stackTimes(stack, QXShadowMap::instance()->getCamera());
    LoopPass pass;
    pass.programId = PROGRAM_DEPTH;
    pass.patchProgramId = PROGRAM_DEPTH + 2;
    pass.base = &base;
    pass.uniforms = &shadowMapUniforms;
    runChunkLoop(entity, stack, pass);
}

void drawReflectionPass(QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    if (stack->current().alpha < 0.5f)
        return;
    const QXMatrix3D base = stackTimes(stack, QXReflectionMap::instance()->getCamera());
    LoopPass pass;
    // Reflections use the plain mesh programs, without lamp, fog or shadow, and are tinted by the
    // object's colour at the stack's alpha.
    pass.programId = PROGRAM_MESH;
    pass.patchProgramId = PROGRAM_MESH_PATCH;
    pass.blendKind = QXRenderContext::BLEND_NORMAL;
    pass.base = &base;
    pass.uniforms = &reflectionUniforms;
    runChunkLoop(entity, stack, pass);
}

void drawDepthPass(QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    const QXMatrix3D base = stackTimes(stack, QXCamera::getRenderCamera());
    LoopPass pass;
    pass.programId = PROGRAM_DISTANCE;
    pass.patchProgramId = PROGRAM_DISTANCE + 2;
    pass.base = &base;
    pass.uniforms = &depthUniforms;
    runChunkLoop(entity, stack, pass);
}

void drawProjectedShadowPass(QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    // Repeats the plan's conditions except showShadow, which a direct caller has to check for
    // itself.
    if (QXRenderer::sSimpleShadow || (QXRenderer::sOpenShadowMap && !QXCamera::isUIPass()) || !entity.parentIsEntity)
        return;
    LoopPass pass;
    pass.programId = PROGRAM_LIGHT_PROJECT;
    pass.patchProgramId = PROGRAM_LIGHT_PROJECT + 2;
    pass.blendKind = QXRenderContext::BLEND_NORMAL;
    pass.depthWrite = false;
    pass.stencilTest = true;
    pass.stencilWrite = true;
    pass.uniforms = &projectedShadowUniforms;
    runChunkLoop(entity, stack, pass);
}

void drawGhostPass(QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    const int count = static_cast<int>(entity.ghostHistory.size());
    std::vector<float> rows;
    for (int i = 0; i < count; ++i) {
        // The pass keeps a pointer to this pose, so the history must not be changed while the loop
        // runs.
        const QXGhostPose& pose = entity.ghostHistory[static_cast<size_t>(i)];
        QXMatrix3D base;
        // A ghost stands where the entity was, so its base is built from the matrix stored with
        // the pose and not from the stack.
        QXMatrix3D::multiply(pose.matrix, QXCamera::getRenderCamera().viewProjectionMatrix(), base);
        const GhostStep step{i, count};
        LoopPass pass;
        pass.programId = PROGRAM_MESH;
        pass.patchProgramId = PROGRAM_MESH;
        pass.blendKind = QXRenderContext::BLEND_NORMAL;
        pass.depthWrite = false;
        pass.bindNormals = false;
        pass.patchApplies = false;
        pass.base = &base;
        pass.ghost = &pose;
        pass.ghostRows = &rows;
        pass.uniforms = &ghostUniforms;
        pass.data = &step;
        // The other poses show the same chunks and textures, so they would stop at the same
        // upload. One failed pose therefore ends the whole trail.
        if (!runChunkLoop(entity, stack, pass))
            return;
    }
}

void drawEdgePass(QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    if (QXRenderer::sSimpleEdge)
        return;
    const QXMatrix3D base = stackTimes(stack, QXCamera::getRenderCamera());
    LoopPass pass;
    pass.programId = PROGRAM_EDGE;
    pass.patchProgramId = PROGRAM_EDGE + 2;
    pass.blendKind = QXRenderContext::BLEND_NORMAL;
    pass.depthWrite = false;
    // The outline follows the entity's own depth-test switch, so an entity drawn over the scene
    // keeps its outline there too.
    pass.depthTest = entity.depthTest;
    pass.base = &base;
    pass.uniforms = &edgeUniforms;
    runChunkLoop(entity, stack, pass);
}

namespace {

// The two draws of a glow list record share their chunk walk: placed by the
// record's matrix through the render camera, bone data made afresh (the
// entity's normal pass may have been followed by other draws of it).
void drawGlowRecord(QXEntityDrawState& entity, QXRenderStateStack* stack, const QXGlowRecord* record, bool ghost)
{
    if (!entity.object.get() || !QXContext::instance || !entity.mesh || !entity.mesh->isLoaded())
        return;
    GlowSource source;
    // Without a record the stack's top supplies matrix and alpha, so both draws can also be called
    // directly.
    source.matrix = record ? record->matrix : stack->current().matrix;
    source.alpha = record ? record->alpha : stack->current().alpha;
    for (QXRenderChunk* renderChunk : entity.renderChunks) {
        renderChunk->poseConstants = nullptr;
        renderChunk->poseMatrix = nullptr;
    }
    prepareBoneData(entity);
    QXMatrix3D base;
    QXMatrix3D::multiply(source.matrix, QXCamera::getRenderCamera().viewProjectionMatrix(), base);
    LoopPass pass;
    pass.blendKind = QXRenderContext::BLEND_NORMAL;
    pass.depthWrite = false;
    pass.base = &base;
    pass.data = &source;
    if (ghost) {
        // No patch program is named because patchApplies is off, and a patched entity draws its
        // ghost with the plain mesh program. The ghost keeps the depth test and adds a bias, while
        // the glow below drops the depth test and uses the stencil.
        pass.programId = PROGRAM_MESH;
        pass.patchApplies = false;
        pass.depthBias = true;
        pass.uniforms = &ghostEntityUniforms;
    } else {
        pass.programId = PROGRAM_GLOW;
        pass.patchProgramId = PROGRAM_GLOW + 2;
        pass.depthTest = false;
        pass.stencilTest = true;
        pass.uniforms = &glowUniforms;
    }
    runChunkLoop(entity, stack, pass);
}

}  // namespace

void drawGlowEntity(QXEntityDrawState& entity, QXRenderStateStack* stack, const QXGlowRecord* record)
{
    drawGlowRecord(entity, stack, record, false);
}

void drawGhostEntity(QXEntityDrawState& entity, QXRenderStateStack* stack, const QXGlowRecord* record)
{
    drawGlowRecord(entity, stack, record, true);
}

}  // namespace QXMeshPasses

namespace {

// The centre and half diagonal of the sphere through the first and last
// corners of the entity's world box.
void boundSphere(QXObj3D* object, QXVector3* centre, float* radius)
{
    // v1 and v8 are taken as opposite corners. For (0, 0, 0) and (6, 8, 0) the centre is (3, 4, 0)
    // and the radius 5.
    const QXBoundBox& box = object->getBoundBox();
    *centre = QXVector3((box.v1.x + box.v8.x) * 0.5f, (box.v1.y + box.v8.y) * 0.5f, (box.v1.z + box.v8.z) * 0.5f);
    const QXVector3 d(box.v8.x - box.v1.x, box.v8.y - box.v1.y, box.v8.z - box.v1.z);
    *radius = d.length() * 0.5f;
}

float distanceOf(const QXVector3& a, const QXVector3& b)
{
    return QXVector3(a.x - b.x, a.y - b.y, a.z - b.z).length();
}

float clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

void drawRibbonChunk(QXEntityDrawState& entity, QXRenderStateStack* stack, QXRenderChunk* renderChunk,
                     const QXParticleParentSwitches* ps, bool* ended)
{
    if (!QXRenderer::sShowRibbon || renderChunk->trailLength < 2 || !entity.mesh)
        return;
    // The cast relies on drawLitPass calling this only for an index of zero or more. An index past
    // the end of the mesh's ribbons gives null and draws nothing.
    const size_t index = static_cast<size_t>(renderChunk->ribbonIndex);
    QXRibbon* ribbon = index < entity.mesh->ribbons.size() ? entity.mesh->ribbons[index] : nullptr;
    const int points = renderChunk->trailLength;
    // Each trail point takes 8 floats, two vectors for the two edges of the strip. A trail with
    // fewer floats than its length calls for is skipped, so the upload below never reads past the
    // array.
    if (!ribbon || ribbon->segments < 2 || renderChunk->trailPoints.size() < 8 * static_cast<size_t>(points))
        return;
    // The strip has one more point than segments; a longer trail than the
    // strip holds is drawn as far as the strip goes.
    const int drawn = std::min(points, ribbon->segments + 1);
    // Setting ended tells drawLitPass to stop the whole entity, as a queued upload does in the
    // other passes. The early returns above leave it false, and the loop goes on with the next
    // chunk.
    if (!ensureUploaded(ribbon)) {
        *ended = true;
        return;
    }
    // A particle system's override comes first, then the entity's ribbon texture, then the render
    // chunk's own.
    QXTexture* texture = ps && ps->overrideTexture ? ps->overrideTexture
                         : entity.ribbonTexture    ? entity.ribbonTexture
                                                   : renderChunk->getTexture();
    if (!ensureUploaded(texture)) {
        *ended = true;
        return;
    }
    if (!texture)
        return;
    const bool multiply = ps && ps->multiply;
    setupDraw(PROGRAM_RIBBON + (multiply ? 1 : 0), multiply ? QXRenderContext::BLEND_MUL : QXRenderContext::BLEND_ADD,
              QXContext::CULL_NONE, false, true, false, false, false);
    // multiply can hold only when ps is set, so ps->warp needs no further test.
    const bool warp = multiply && ps->warp && QXRenderer::sOpenWarpEffect;
    setVector(kPixelStage, CONST_COLORTEST, 0.5f, 1.0f, 0.0f, warp ? 0.01f : 1.01f);
    QXContext* context = QXContext::instance;
    context->setProgramVectors(kVertexStage, CONST_RIBBON_POS, renderChunk->trailPoints.data(), 2 * drawn);
    setMatrix(CONST_VIEW_PROJ_MATRIX, QXCamera::getRenderCamera().viewProjectionMatrix());
    const QXColor& c = entity.object.get()->color;
    setVector(kVertexStage, CONST_ACOLOR, c.r, c.g, c.b, stack->current().alpha);
    const QXColor& rc = entity.ribbonColor;
    setVector(kPixelStage, CONST_RIBBON_COLOR, rc.r, rc.g, rc.b, rc.a);
    context->bindVertexBuffer(ribbon->getVertexBuffer(), 0);
    context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(52));
    bindTexture(0, texture, !(ps && !ps->wrap));
    // A strip of n points has n - 1 quads of two triangles. A trail of 12 points on a ribbon of 8
    // segments draws 9 points: 18 vectors sent, 16 triangles drawn.
    stack->triangles += 2 * drawn - 2;
    context->drawIndexed(ribbon->getIndexBuffer(), 0, 2 * drawn - 2);
}

}  // namespace

namespace QXMeshPasses {

QXTexture* litTexture(const QXEntityDrawState& entity, const QXRenderChunk* renderChunk)
{
    // The particle switches count only while the parent is a particle system. litChunkFlags judges
    // opacity on the texture chosen here, so drawLitPass must bind this same one, or blending
    // could be turned off for a texture that needs it.
    const QXParticleParentSwitches* ps = entity.parentIsParticleSystem ? &entity.particle : nullptr;
    return ps && ps->overrideTexture ? ps->overrideTexture
           : entity.skinTexture      ? entity.skinTexture
                                     : renderChunk->getTexture();
}

QXLitChunkFlags litChunkFlags(const QXEntityDrawState& entity, const QXRenderChunk* renderChunk, QXChunk* chunk)
{
    const QXParticleParentSwitches* ps = entity.parentIsParticleSystem ? &entity.particle : nullptr;
    // Lamp, fog and vfog stay off here, and the caller adds them with setFogLamp or
    // fogLampChoices. The skinned flag reads poseConstants, so prepareBoneData has to run first.
    QXLitChunkFlags flags;
    flags.effect = chunk->kind == QXChunk::KIND_EFFECT || chunk->kind == QXChunk::KIND_LIGHT;
    flags.psMultiply = ps && ps->multiply;
    flags.uv = entity.hasUVTransform || QXChunkBones::getUVAnim(chunk, entity.skeleton, entity.frame);
    flags.edge = entity.showEdge && !QXRenderer::sSimpleEdge;
    flags.lighting = entity.lighting;
    // Normal and specular mapping also needs lighting, so an unlit entity cannot reach the
    // specular families whatever its own switch says.
    flags.nspec = QXRenderer::sOpenNormalSpecular && entity.lighting && entity.specular;
    flags.skinned = isSkinned(renderChunk, chunk);
    flags.lightMap = entity.useLightMap && renderChunk->getLightTexture();
    // The light map and the lamp colours use the same stream slot, so a light-mapped chunk gives
    // up its lamp colours.
    flags.lampColours = !flags.lightMap && entity.lighting && !renderChunk->vertexStream.empty();
    // At a progress of zero the placeholder is not yet revealing and keeps the ordinary programs.
    flags.placeholder = entity.isPlaceholder && entity.loadingProgress > 0.0f;
    flags.shadowed = QXRenderer::sOpenShadowMap && entity.receiveShadow;
    flags.patch = isPatched(entity);
    flags.gray = entity.showGray;
    flags.flow = entity.flowOn;
    flags.flowCylinder = entity.flowCylinder;
    flags.twoBones = flags.skinned && chunk->weightSlotsUsed() <= 2;
    const QXTexture* texture = litTexture(entity, renderChunk);
    flags.opaqueTexture = texture && texture->opaque;
    return flags;
}

bool litFogLampGate(const QXEntityDrawState& entity, bool uiPass)
{
    // uiPass is passed in rather than read from the camera, so the gate can be asked about a pass
    // that is not the current one.
    return !uiPass && entity.acceptFogLamp && QXRenderer::sOpenFogLamp;
}

void drawLitPass(QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    QXObj3D* object = entity.object.get();
    QXContext* context = QXContext::instance;
    if (!object || !context || !entity.mesh)
        return;
    const QXParticleParentSwitches* ps = entity.parentIsParticleSystem ? &entity.particle : nullptr;
    const QXMatrix3D base = stackTimes(stack, QXCamera::getRenderCamera());
    // Vertices go through the render camera, but lamp and fog distances are measured from the
    // scene camera's eye and centre.
    QXCamera& scene = QXCamera::sceneCamera();
    const bool uiPass = QXCamera::isUIPass();
    QXVector3 c;
    float r = 0.0f;
    // One sphere serves the whole entity, so all its chunks get the same lamp and fog flags and no
    // seam shows between them.
    boundSphere(object, &c, &r);
    const bool avatarPart = entity.parentIsAvatar;
    const float alpha = stack->current().alpha;

    for (QXRenderChunk* renderChunk : entity.renderChunks) {
        // Ribbons have their own buffers and programs, so they are drawn before any mesh chunk is
        // looked up.
        if (renderChunk->ribbonIndex >= 0) {
            bool ended = false;
            drawRibbonChunk(entity, stack, renderChunk, ps, &ended);
            if (ended)
                return;
            continue;
        }
        // The index is checked here as in every other pass: a render chunk
        // naming no chunk of the mesh is skipped.
        QXChunk* chunk = chunkOf(entity, renderChunk);
        if (!chunk || chunk->vertexCount <= 0 || chunk->indexCount <= 0)
            continue;
        if (!ensureUploaded(chunk))
            return;
        QXTexture* texture = litTexture(entity, renderChunk);
        if (!ensureUploaded(texture))
            return;
        if (!texture)
            continue;

        QXLitChunkFlags flags = litChunkFlags(entity, renderChunk, chunk);
        int blendKind = QXRenderContext::BLEND_NORMAL;
        if (ps && ps->multiply)
            blendKind = QXRenderContext::BLEND_MUL;
        else if ((ps && ps->additive) || chunk->kind == QXChunk::KIND_LIGHT)
            blendKind = QXRenderContext::BLEND_ADD;
        else if (flags.blendsNothing(alpha))
            // Full alpha over the target gives the pixel stage's colour as
            // it stands: no need to read the target back.
            blendKind = QXRenderContext::BLEND_REPLACE;
        // Null when the entity's own transform is in force, which takes precedence over the
        // animated track. Otherwise it comes from the same call that helped set flags.uv, so it is
        // non-null wherever it is read below.
        const float* uvRecord =
            entity.hasUVTransform ? nullptr : QXChunkBones::getUVAnim(chunk, entity.skeleton, entity.frame);
        // This has to come before programId and declarationKind are asked for, since lamp and fog
        // change the program.
        flags.setFogLamp(litFogLampGate(entity, uiPass), c, r, scene.getEye(), scene.getCenter());
        const int cull = chunk->kind == QXChunk::KIND_DRAWN ? QXContext::CULL_CW : QXContext::CULL_NONE;

        // Effect chunks never write depth, whatever the entity's switch says. The stencil is
        // written only for the parts of an avatar.
        setupDraw(flags.programId(), blendKind, cull, !flags.effect && entity.depthWrite, entity.depthTest, false,
                  entity.parentIsAvatar, false);
        // The single bone matrix goes into both the MVP and the world matrix of an unskinned
        // chunk. A skinned chunk gets plain matrices in both places, because its rows already
        // carry the pose.
        setMatrix(CONST_MVP_MATRIX, flags.skinned ? base : chunkMatrix(renderChunk, base));
        if (flags.skinned) {
            context->setProgramVectors(kVertexStage, CONST_BONE_MATRICES, renderChunk->poseConstants,
                                       static_cast<int>(chunk->palette.size() * 3));
            setMatrix(CONST_WORLD_MATRIX, object->getWorldMatrix());
            context->bindVertexBuffer(chunk->getBoneIndexBuffer(), 4);
            context->bindVertexBuffer(chunk->getBoneWeightBuffer(), 5);
        } else {
            setWorldMatrixConstant(entity, renderChunk->poseMatrix);
        }
        context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(flags.declarationKind()));

        const bool warp = ps && ps->multiply && ps->warp && QXRenderer::sOpenWarpEffect;
        // Raised only when a warping chunk is really drawn.
        if (warp)
            QXRenderer::sWarpRequest = true;
        setVector(kPixelStage, CONST_COLORTEST, 0.5f, 1.0f, 0.0f, warp ? 0.01f : 1.01f);

        if (flags.shadowed) {
            QXShadowMap* map = QXShadowMap::instance();
            QXMatrix3D shadowMatrix = stackTimes(stack, map->getCamera());
            setMatrix(CONST_SHADOW_MATRIX, shadowMatrix);
            QXTexture* shadowTexture = map->texture;
            // The size of one shadow texel: a width of 2048 gives about 0.00049. Without a texture
            // the steps are zero and a white one is bound in its place.
            const float w = shadowTexture && shadowTexture->getWidth() > 0 ? 1.0f / shadowTexture->getWidth() : 0.0f;
            const float h = shadowTexture && shadowTexture->getHeight() > 0 ? 1.0f / shadowTexture->getHeight() : 0.0f;
            setVector(kPixelStage, CONST_SHADOW_PARAMS, w, h, 0.2f, 0.25f);
            setVector(kPixelStage, CONST_SHADOW_COLOR, 0.6f, 0.6f, 0.6f, 0.0f);
            bindTexture(5, shadowTexture ? shadowTexture : namedTexture("tex_white", nullptr), false);
        }

        // Colours, with the fog of an avatar's parts worked out here.
        const QXColor& tint = object->color;
        float acolor[4] = {tint.r, tint.g, tint.b, alpha};
        float addcolor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // With simple outlines on, the edge pass is skipped and the body is brightened instead. An
        // avatar part that is also hit adds 0.5 on top, making 0.7 in each channel.
        if (entity.showEdge && QXRenderer::sSimpleEdge)
            addcolor[0] = addcolor[1] = addcolor[2] = 0.2f;
        if (entity.parentIsAvatar && entity.parentHit) {
            for (int i = 0; i < 3; ++i)
                addcolor[i] += 0.5f;
        }
        // An avatar's lit parts are fogged as a whole from the centre of the sphere, through the
        // tint and the added colour, rather than point by point.
        if (avatarPart && !uiPass && QXRenderer::sOpenFogLamp && entity.lighting && !flags.effect) {
            const QXVector4& fp = QXRenderContext::sFogParams;
            const QXVector4& vp = QXRenderContext::sVFogParams;
            // The share of fog is the distance past the start divided by fp.z, held between 0 and
            // 1. With a start of 500 and fp.z of 1000, a distance of 750 gives 0.25. A zero
            // divisor means no fog.
            const float fd =
                fp.y > fp.x && fp.z != 0.0f ? clamp01((distanceOf(c, scene.getEye()) - fp.x) / fp.z) : 0.0f;
            const float vd = vp.y > vp.x && vp.z != 0.0f ? clamp01((vp.y - c.z) / vp.z) : 0.0f;
            const QXVector4& fc = QXRenderContext::sFogColor;
            const QXVector4& vc = QXRenderContext::sVFogColor;
            const float fogColour[3] = {fc.x, fc.y, fc.z};
            const float vfogColour[3] = {vc.x, vc.y, vc.z};
            for (int i = 0; i < 3; ++i) {
                // Together these two lines lay distance fog over the colour and then vertical fog
                // over the result. With fd 0.25 and vd 0.5 the tint keeps 0.375, the fog colour
                // adds 0.125 and the vertical fog colour 0.5. Edge and hit brightening added
                // earlier is not dimmed.
                acolor[i] *= (1.0f - fd) * (1.0f - vd);
                addcolor[i] += fd * fogColour[i] * (1.0f - vd) + vd * vfogColour[i];
            }
        }
        context->setProgramVectors(kVertexStage, CONST_ACOLOR, acolor, 1);
        context->setProgramVectors(kPixelStage, CONST_ADDCOLOR, addcolor, 1);

        const float t = nowSeconds();
        // Normal and specular maps take samplers 1 and 2, so the effect's texture moves to 3 and a
        // second flow texture to 4. Sampler 5 belongs to the shadow map.
        const int effectSampler = flags.nspec ? 3 : 1;
        if (flags.placeholder) {
            // Overwrites the colour test set further up, so it must stay after it. The last value
            // is the height revealed so far: a box 180 high at progress 0.5 gives 90.
            setVector(kPixelStage, CONST_COLORTEST, 0.5f, 1.0f, 0.0f, object->getBoxHeight() * entity.loadingProgress);
            setVector(kPixelStage, CONST_FLOW_TIME, t * 0.1f, 0.0f, 0.0f, 0.0f);
            bindTexture(1, namedTexture("tex_default", "tex_white"), true);
        } else if (flags.patch) {
            setPatchInputs(entity, effectSampler);
        } else if (flags.gray) {
            setGrayParamsConstant();
            setVector(kPixelStage, CONST_GRAY_COLOR, entity.grayColor.r, entity.grayColor.g, entity.grayColor.b,
                      entity.grayColor.a);
        } else if (flags.flow) {
            setFlowTimeConstant(entity.flowSpeedX, entity.flowSpeedY);
            // The pulse swings around 1 by flowPulse: 0.3 moves the factor between 0.7 and 1.3. It
            // needs both a strength and a rate above zero, otherwise the factor stays at 1.
            const float k = entity.flowPulse > 0.0f && entity.flowPulseRate > 0.0f
                                ? 1.0f + std::sin(t * entity.flowPulseRate) * entity.flowPulse
                                : 1.0f;
            setFlowColorConstant(entity.flowColor.r, entity.flowColor.g, entity.flowColor.b, k);
            bindTexture(effectSampler, entity.flowTexture1 ? entity.flowTexture1 : namedTexture("tex_black", nullptr),
                        true);
            bindTexture(effectSampler + 1,
                        entity.flowTexture2 ? entity.flowTexture2 : namedTexture("tex_white", nullptr), true);
        }
        if (flags.edge) {
            const QXVector3& g = QXRenderContext::sGlowDir;
            setVector(kPixelStage, CONST_GLOW_DIR, -g.x, -g.y, -g.z, 0.0f);
            const QXVector4& gc = QXRenderContext::sGlowColor;
            setVector(kPixelStage, CONST_GLOW_COLOR, gc.x, gc.y, gc.z, gc.w);
        }
        if (flags.uv) {
            // The track's transform begins at the fifth float of its record, while the entity's
            // own array holds just the four values.
            const float* uv = entity.hasUVTransform ? entity.uvTransform : uvRecord + 4;
            setVector(kPixelStage, CONST_UVANIM, uv[0], uv[1], uv[2], uv[3]);
        }
        if (flags.lighting && !flags.effect) {
            const QXVector3& l = QXRenderContext::sLightDir;
            setVector(kPixelStage, CONST_LIGHT_DIR, -l.x, -l.y, -l.z, 1.0f);
            const QXVector4& lc = QXRenderContext::sLampColor;
            const QXColor lampColour(lc.x, lc.y, lc.z, lc.w);
            if (avatarPart && !uiPass && QXRenderer::sOpenFogLamp) {
                const float range = static_cast<float>(QXRenderContext::sLampRange);
                // The lamp fades in a straight line from 1 at the scene camera's centre to 0 at
                // its range. With a range of 400 and a distance of 100, k is 0.75. A range of zero
                // leaves it off.
                const float k = range > 0.0f ? 1.0f - distanceOf(c, scene.getCenter()) / range : 0.0f;
                if (range > 0.0f && k > 0.0f) {
                    if (entity.hasLampLight) {
                        // Half the faded lamp plus 15 percent of the entity's own lamp light. With
                        // k at 0.75 and both colours at 1, a channel comes to 0.375 + 0.15 =
                        // 0.525.
                        const QXColor q(k * lampColour.r * 0.5f + entity.lampLight.r * 0.15f,
                                        k * lampColour.g * 0.5f + entity.lampLight.g * 0.15f,
                                        k * lampColour.b * 0.5f + entity.lampLight.b * 0.15f, 1.0f);
                        setLightAmbientConstant(&q, 1.0f);
                        setLightDiffuseConstant(&q, 1.0f);
                    } else {
                        setLightAmbientConstant(&lampColour, k * 0.5f);
                        setLightDiffuseConstant(&lampColour, k * 0.5f);
                    }
                } else if (entity.hasLampLight) {
                    setLightAmbientConstant(&entity.lampLight, 0.15f);
                    setLightDiffuseConstant(&entity.lampLight, 0.15f);
                } else {
                    setLightAmbientConstant(nullptr, 0.0f);
                    setLightDiffuseConstant(nullptr, 0.0f);
                }
            } else if (uiPass && QXRenderer::sOpenFogLamp) {
                // In the UI pass the lamp is a fixed half strength, with no distance taken into
                // account.
                setLightAmbientConstant(&lampColour, 0.5f);
                setLightDiffuseConstant(&lampColour, 0.5f);
            } else {
                setLightAmbientConstant(nullptr, 0.0f);
                setLightDiffuseConstant(nullptr, 0.0f);
            }
        }
        if (flags.nspec && !flags.effect) {
            // Only avatar parts bring their own specular colour, scale and power. Power is a float
            // in the state and is turned into a whole number here.
            if (avatarPart)
                setSpecularColorConstant(&entity.specularColor, entity.specularScale,
                                         ScriptNumber::toInteger<int>(entity.specularPower));
            else
                setSpecularColorConstant(nullptr, 0.0f, 0);
            setSpecularDirConstant();
            setCameraPosConstant();
            QXTexture* normalMap = renderChunk->getNormalTexture();
            QXTexture* specularMap = renderChunk->getSpecularTexture();
            bindTexture(1, normalMap ? normalMap : namedTexture("tex_normal", nullptr), true);
            bindTexture(2, specularMap ? specularMap : namedTexture("tex_white", nullptr), true);
        }
        if (flags.lamp) {
            const QXVector3& centre = scene.getCenter();
            // The lamp sits at the scene camera's centre, the same point setFogLamp measured from
            // when it set the flag.
            setLampPosConstant(centre.x, centre.y, centre.z, static_cast<float>(QXRenderContext::sLampRange));
            const QXVector4& lc = QXRenderContext::sLampColor;
            setVector(kPixelStage, CONST_LAMP_COLOR, lc.x, lc.y, lc.z, 0.0f);
        }
        if (flags.vfog) {
            setCameraPosConstant();
            setVFogColorConstant();
            setVFogParamsConstant();
            setFogColorConstant();
            // Vertical fog takes the program slot of plain fog, so its branch sends the distance
            // fog values as well. The argument is true when distance fog itself is off for this
            // sphere.
            setFogParamsConstant(!flags.fog);
        } else if (flags.fog) {
            setCameraPosConstant();
            setFogColorConstant();
            setFogParamsConstant(false);
        }

        // Streams.
        context->bindVertexBuffer(flags.skinned ? chunk->getBasePositionBuffer()
                                                : QXChunkBones::getPositionBuffer(chunk, entity.skeleton, entity.frame),
                                  0);
        if (flags.effect) {
            // Slot 1 takes the rebuilt effect UVs when the render chunk carries vertex numbers.
            // Slot 2 holds vertex colours for effect chunks, where the other chunks have normals.
            context->bindVertexBuffer(
                renderChunk->vertexNumbers.empty() ? chunk->getUVBuffer() : QXChunkBones::getEffectUVBuffer(chunk), 1);
            context->bindVertexBuffer(chunk->getColorBuffer(), 2);
        } else {
            if (entity.flowOn && entity.flowCylinder) {
                // Using the avatar's box instead of the part's own lets the flow run on across the
                // parts without a break at each one.
                QXObj3D* boxOwner = entity.flowBoxOwner ? entity.flowBoxOwner : object;
                context->bindVertexBuffer(QXChunkBones::getFlowUVBuffer(chunk, boxOwner->getAxisBox()), 1);
            } else {
                context->bindVertexBuffer(chunk->getUVBuffer(), 1);
            }
            // The outline rim needs normals too, so they are bound for an unlit entity as well
            // when the edge flag is on.
            if (entity.lighting || flags.edge)
                context->bindVertexBuffer(chunk->getNormalBuffer(), 2);
            // Slot 3 is taken by the tangents when normal mapping is on, and slots 4 and 5 belong
            // to the bone streams, so the extra stream moves to 6.
            const int extra = flags.nspec ? 6 : 3;
            if (flags.nspec)
                context->bindVertexBuffer(QXChunkBones::getTangentBuffer(chunk), 3);
            if (flags.lightMap)
                context->bindVertexBuffer(chunk->getUV2Buffer(), extra);
            else if (flags.lampColours)
                context->bindVertexBuffer(renderChunk->getVertexBuffer(), extra);
        }

        // The lamp colours live in a buffer of the render chunk itself, which drawChunkTriangles
        // does not touch, since it marks only the mesh chunk.
        if (flags.lampColours)
            QXFreeGPUManager::instance()->touch(renderChunk);
        // Textures wrap unless a particle parent has turned wrapping off.
        bindTexture(0, texture, !(ps && !ps->wrap), QXRenderer::sTexturePoint);
        if (flags.lightMap)
            bindTexture(effectSampler, renderChunk->getLightTexture(), false);
        drawChunkTriangles(chunk, stack);
    }
}

}  // namespace QXMeshPasses
