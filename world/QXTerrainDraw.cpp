/*
 * Draws terrain chunks and water surfaces, and works out which shader program each one needs. A
 * draw stores the object's world matrix, tests it against the scene camera's frustum, holds back
 * while device objects are still to be loaded, turns its box into fog and lamp switches, and maps
 * these with the renderer's global flags to a program number. Only once that program is set up are
 * the constants, textures and buffers bound and the triangles drawn; the children follow. The
 * functions that list program choices go through the same numbering as the draws, so the two must
 * change together.
 */
#include "world/QXTerrainDraw.h"

#include <cmath>

#include "assets/QXAssets.h"
#include "core/QXBoundBox.h"
#include "display/QXDraw2D.h"
#include "display/QXRenderStateStack.h"
#include "display/QXRenderTexture.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXDeclarationCache.h"
#include "render/QXDrawSetup.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "render/QXShaderConstants.h"
#include "render/QXTexture.h"
#include "render/scene/QXLitChunkFlags.h"
#include "render/scene/QXReflectionMap.h"
#include "render/scene/QXShadowMap.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXWater.h"

namespace {

constexpr int kVertexStage = 0;
constexpr int kPixelStage = 1;

void setVector(int stage, int id, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    QXContext::instance->setProgramVectors(stage, id, v, 1);
}

float distance(const QXVector3& a, const QXVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Null when there is no asset store or when the entry is not a QXTexture, so users of the result
// have to cope with null.
QXTexture* whiteTexture()
{
    return QXAssets::instance ? dynamic_cast<QXTexture*>(QXAssets::instance->getTexture("tex_white")) : nullptr;
}

void touch(QXObject* resource)
{
    if (resource)
        QXFreeGPUManager::instance()->touch(resource);
}

// While the device defers uploads, a resource without its device objects is
// handed to the GPU manager's load steps instead of being made in the draw,
// and the caller skips the draw this frame.
bool waitsForUpload(QXObject* resource)
{
    // False means the draw may go on: there is nothing to load, uploads are not being deferred, or
    // the device objects already exist. A null resource therefore never holds a draw back.
    if (!resource || !QXContext::frameEnded || resource->hasGPU())
        return false;
    QXFreeGPUManager::instance()->addPending(resource);
    return true;
}

// The first layer texture still off the device is queued.
bool layerWaits(QXTerrainChunk* chunk)
{
    // The loop stops at the first waiting layer, so one call queues at most one texture, and a
    // chunk with three missing textures needs several passes. A layer with no texture yet does not
    // count as waiting; renderChunk draws it white.
    for (QXTerrainChunk::Texture* layer : chunk->layers())
        if (layer && waitsForUpload(layer->getTexture()))
            return true;
    return false;
}

// The world box of an object, rebuilt from its local box when stale.
bool inFrustum(QXObj3D* object, QXRenderStateStack* stack)
{
    // The matrix has to be stored and the box marked stale before getBoundBox is called below, or
    // the test would use last frame's place. The draws also read this worldMatrix later as a
    // shader constant.
    object->worldMatrix = stack->current().matrix;
    object->boundBoxStale = true;
    // An object with an empty local box counts as out of view, and both callers then return
    // without drawing its children.
    if (object->axisBox.empty)
        return false;
    // Culling uses the scene camera, while the draws take their view-projection matrix from the
    // render camera.
    QXCamera& camera = QXCamera::sceneCamera();
    camera.buildFrustum();
    return camera.frustum.intersectBBox(object->getBoundBox());
}

void lightUniforms(float uvTile, const QXMatrix3D& world)
{
    const QXVector3& l = QXRenderContext::sLightDir;
    // The direction is sent negated. Its spare fourth component carries the texture tiling: the
    // terrain's mUVTile for chunks, 1 for water.
    setVector(kPixelStage, CONST_LIGHT_DIR, -l.x, -l.y, -l.z, uvTile);
    const QXVector4& a = QXRenderContext::sLightAmbient;
    const QXVector4& d = QXRenderContext::sLightDiffuse;
    setVector(kPixelStage, CONST_LIGHT_AMBIENT, a.x, a.y, a.z, a.w);
    setVector(kPixelStage, CONST_LIGHT_DIFFUSE, d.x, d.y, d.z, d.w);
    QXContext::instance->setProgramMatrix(kVertexStage, CONST_WORLD_MATRIX, &world, 0);
}

}  // namespace

// Sends the constants that match the chosen switches. Height fog is tested before plain fog, the
// same precedence as in chunkProgram and waterProgram, so constants and program agree. With
// cameraAlways the camera position is sent up front; otherwise it is sent only when one of the
// fogs needs it.
void QXTerrainDraw::environmentUniforms(const QXTerrainDraw::Switches& s, bool cameraAlways)
{
    QXCamera& scene = QXCamera::sceneCamera();
    if (cameraAlways)
        setCameraPosConstant();
    if (s.lamp) {
        // The lamp sits at the scene camera's center point, whichever camera is rendering.
        setLampPosConstant(scene.center.x, scene.center.y, scene.center.z,
                           static_cast<float>(QXRenderContext::sLampRange));
        const QXVector4& c = QXRenderContext::sLampColor;
        setLampColorConstant(c.x, c.y, c.z, 1.0f);
    }
    if (s.heightFog) {
        if (!cameraAlways)
            setCameraPosConstant();
        setVFogColorConstant();
        setVFogParamsConstant();
        setFogColorConstant();
        setFogParamsConstant(!s.fog);
    } else if (s.fog) {
        if (!cameraAlways)
            setCameraPosConstant();
        setFogColorConstant();
        const QXVector4& f = QXRenderContext::sFogParams;
        setVector(kPixelStage, CONST_FOG_PARAMS, f.x, f.y, f.z, f.w);
    }
}

namespace QXTerrainDraw {

void shadowUniforms(const QXMatrix3D& state, int sampler)
{
    QXContext* context = QXContext::instance;
    QXShadowMap* map = QXShadowMap::instance();
    // Same order as the draw's own matrix: world transform first, then view-projection, here the
    // shadow map camera's.
    QXMatrix3D shadowMatrix = state;
    shadowMatrix.append(map->getCamera().viewProjectionMatrix());
    context->setProgramMatrix(kVertexStage, CONST_SHADOW_MATRIX, &shadowMatrix, 0);
    QXTexture* target = map->texture ? static_cast<QXTexture*>(map->texture) : whiteTexture();
    // The size of one texel, for example 1/1024 for a target 1024 wide. A missing or zero-sized
    // target gives 0 instead of a division by zero.
    const float w = target && target->width > 0 ? 1.0f / static_cast<float>(target->width) : 0.0f;
    const float h = target && target->height > 0 ? 1.0f / static_cast<float>(target->height) : 0.0f;
    setVector(kPixelStage, CONST_SHADOW_PARAMS, w, h, 0.2f, 0.25f);
    setVector(kPixelStage, CONST_SHADOW_COLOR, 0.6f, 0.6f, 0.6f, 0.0f);
    touch(target);
    context->bindTexture(sampler, target, false, false);
}

namespace {

// The centre and half diagonal of the sphere through a box's first and last
// corners, which the switches are taken for.
void boundSphere(const QXBoundBox& box, QXVector3* c, float* r)
{
    // v1 and v8 are taken as opposite corners. Corners (0,0,0) and (6,0,8) are 10 apart, giving
    // centre (3,0,4) and radius 5.
    const QXVector3& first = box.v1;
    const QXVector3& last = box.v8;
    *c = QXVector3((first.x + last.x) * 0.5f, (first.y + last.y) * 0.5f, (first.z + last.z) * 0.5f);
    *r = distance(first, last) * 0.5f;
}

Switches switchesOf(const QXLitChunkFlags& flags)
{
    Switches s;
    s.lamp = flags.lamp;
    s.fog = flags.fog;
    s.heightFog = flags.vfog;
    return s;
}

}  // namespace

// The rules are the lit pass's, so terrain, water, flowers and meshes at the
// same place agree.
Switches switchesFor(const QXBoundBox& box)
{
    // With the feature off, the box and camera are not looked at and a default Switches is
    // returned.
    if (!QXRenderer::sOpenFogLamp)
        return Switches();
    QXVector3 c;
    float r = 0.0f;
    boundSphere(box, &c, &r);
    QXCamera& camera = QXCamera::sceneCamera();
    QXLitChunkFlags flags;
    flags.setFogLamp(true, c, r, camera.eye, camera.center);
    return switchesOf(flags);
}

// Where switchesFor picks one set for the current camera, this lists the sets a box may get. No
// camera is passed in, and the global fog and lamp flag is handed on rather than tested here.
std::vector<Switches> switchChoices(const QXBoundBox& box)
{
    QXVector3 c;
    float r = 0.0f;
    boundSphere(box, &c, &r);
    std::vector<Switches> choices;
    for (const QXLitChunkFlags& flags : QXLitChunkFlags().fogLampChoices(QXRenderer::sOpenFogLamp, c, r))
        choices.push_back(switchesOf(flags));
    return choices;
}

// The six bases lie ten apart and the layer count is added, so counts from 1 to 5 never overlap.
// Four layers with height fog, no lamp and a shadow map give 1039 + 4 + 700 = 1743. Six layers on
// the plain base would give 1005, the number renderChunk uses for its depth pass.
int chunkProgram(int layers, const Switches& s, bool shadowMap)
{
    int base;
    if (s.heightFog)
        base = s.lamp ? 1049 : 1039;
    else if (s.fog)
        base = s.lamp ? 1029 : 1019;
    else
        base = s.lamp ? 1009 : 999;
    return base + layers + (shadowMap ? 700 : 0);
}

int waterProgram(const Switches& s, bool normalSpecular, bool reflectionMap)
{
    const int ns = normalSpecular ? 1 : 0;
    // Without switches the numbering is irregular: 1200 stands for no normal specular whether or
    // not the map is on, 1201 for specular alone and 1202 for specular with reflection.
    if (!s.heightFog && !s.fog && !s.lamp)
        return 1200 + (reflectionMap ? 2 * ns : ns);
    int base;
    if (s.heightFog)
        base = s.lamp ? 1250 : 1240;
    else if (s.fog)
        base = s.lamp ? 1230 : 1220;
    else
        base = 1210;
    // Here specular adds 2 and reflection adds 1. Height fog, lamp, specular and reflection
    // together give 1250 + 2 + 1 = 1253.
    return base + 2 * ns + (reflectionMap ? 1 : 0);
}

// The inverse of waterProgram's numbering, so a change there must be repeated here. From 1210 up,
// an odd last digit means reflection: 1253 samples it, 1222 does not.
bool waterSamplesReflection(int program)
{
    if (program < 1210)
        return program == 1200 || program == 1202;
    return (program % 10) % 2 == 1;
}

namespace {

// Outside the editor a chunk without a texture over its alpha map is left
// out, children and all.
bool layersShown(int layers)
{
    // In the editor even a count of zero passes, so callers check for zero layers themselves.
    return layers >= 2 || QXAssets::FOR_EDITOR;
}

}  // namespace

// Lists the numbers renderChunk may pick for this chunk outside the depth pass; 1005 is not
// included. A null chunk, or one that would not be shown, gives an empty list.
std::vector<int> chunkProgramChoices(QXTerrainChunk* chunk)
{
    std::vector<int> ids;
    const int n = chunk ? static_cast<int>(chunk->layers().size()) : 0;
    if (n == 0 || !layersShown(n))
        return ids;
    for (const Switches& s : switchChoices(chunk->getBoundBox()))
        ids.push_back(chunkProgram(n, s, QXRenderer::sOpenShadowMap));
    return ids;
}

std::vector<int> waterProgramChoices(QXWater* water)
{
    std::vector<int> ids;
    if (!water)
        return ids;
    for (const Switches& s : switchChoices(water->getBoundBox()))
        ids.push_back(waterProgram(s, QXRenderer::sOpenNormalSpecular, QXRenderer::sOpenReflectionMap));
    return ids;
}

// There are two ways to skip. The early returns drop the chunk with its children, while a failed
// condition in drawn or a failed upload leaves out only the chunk's own triangles and still
// renders the children.
void renderChunk(QXTerrainChunk* chunk, QXRenderStateStack* stack)
{
    if (!stack || !chunk->isInited())
        return;
    const int n = static_cast<int>(chunk->layers().size());
    if (!layersShown(n))
        return;
    if (!inFrustum(chunk, stack))
        return;
    QXContext* context = QXContext::instance;
    const bool depth = QXRenderer::sDepthPass;
    // The order matters because the waiting tests also queue uploads: they come last, so nothing
    // is queued for a chunk that would not be drawn in this pass. The depth pass binds no layers
    // and so does not wait for them.
    const bool drawn = context && n > 0 && !QXRenderer::sShadowMapPass && QXRenderer::sShowTerrain &&
                       !waitsForUpload(chunk) && (depth || !layerWaits(chunk));
    if (drawn && chunk->uploadGPU()) {
        stack->drawCalls += 1;
        touch(chunk);
        const QXMatrix3D& state = stack->current().matrix;
        QXCamera& camera = QXCamera::getRenderCamera();
        QXMatrix3D mvp = state;
        mvp.append(camera.viewProjectionMatrix());
        const Switches s = depth ? Switches() : switchesFor(chunk->getBoundBox());
        const bool shadow = !depth && QXRenderer::sOpenShadowMap;
        const int program = depth ? 1005 : chunkProgram(n, s, shadow);
        if (setupDraw(program, QXRenderContext::BLEND_REPLACE, QXContext::CULL_CW, true, true, false, false, false)) {
            context->setProgramMatrix(kVertexStage, CONST_MVP_MATRIX, &mvp, 0);
            const QXColor& colour = chunk->color;
            setVector(kVertexStage, CONST_ACOLOR, colour.r, colour.g, colour.b, stack->current().alpha);
            context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(60));
            if (depth) {
                // The span between the two distances is sent ready-made: 10 and 100 give 90.
                // Camera position and world matrix are set in this branch because the light and
                // fog helpers do not run here.
                const float d1 = QXRenderer::sDepthDistance1, d2 = QXRenderer::sDepthDistance2;
                setVector(kPixelStage, CONST_DEPTH_PARAMS, d1, d2, d2 - d1, 1.0f);
                setCameraPosConstant();
                context->setProgramMatrix(kVertexStage, CONST_WORLD_MATRIX, &chunk->worldMatrix, 0);
            } else {
                // Layers occupy samplers from 0 up, so with at most five of them sampler 5 stays
                // free for the shadow map.
                if (shadow)
                    shadowUniforms(state, 5);
                QXTerrain* terrain = chunk->getTerrain();
                // The chunk holds its terrain by weak reference, so it may be gone; tiling then
                // falls back to 4.
                lightUniforms(terrain ? static_cast<float>(terrain->mUVTile) : 4.0f, chunk->worldMatrix);
                environmentUniforms(s, false);
                for (int i = 0; i < n; ++i) {
                    // Layer 0 is the alpha map, and is bound with both flags off, unlike the tiled
                    // layers above it.
                    QXTexture* texture = chunk->layers()[static_cast<std::size_t>(i)]->getTexture();
                    if (!texture)
                        texture = whiteTexture();
                    touch(texture);
                    context->bindTexture(i, texture, i != 0, i > 0 && QXRenderer::sTexturePoint);
                }
            }
            context->bindVertexBuffer(chunk->getVertexBuffer(), 0);
            const int triangles = static_cast<int>(chunk->getIndexCount() / 3);
            stack->triangles += triangles;
            // The triangles in use, never a count past the buffer.
            context->drawIndexed(chunk->getIndexBuffer(), 0, triangles);
        }
    }
    // The qualified call bypasses virtual dispatch, so the base class renders the children without
    // entering the chunk's own render again.
    chunk->QXDisplayContainer::render(stack);
}

void renderWater(QXWater* water, QXRenderStateStack* stack)
{
    if (!stack || !inFrustum(water, stack))
        return;
    QXContext* context = QXContext::instance;
    QXTexture* texture = water->getTexture();
    QXTexture* noise =
        QXAssets::instance ? dynamic_cast<QXTexture*>(QXAssets::instance->getTexture("tex_noise")) : nullptr;
    // Water sits out the glow pass as well, which renderChunk does not test for. Its children are
    // still rendered in these passes.
    const bool skipPass = QXRenderer::sDepthPass || QXRenderer::sShadowMapPass || QXRenderer::sGlowPass;
    // The buffers, then the texture, then the noise: the first one still
    // off the device is queued and the water waits for the next frame.
    if (context && !skipPass && texture && noise && water->getVertexCount() > 0 && water->getIndexCount() > 0 &&
        !waitsForUpload(water) && !waitsForUpload(texture) && !waitsForUpload(noise) && water->uploadGPU()) {
        stack->drawCalls += 1;
        const bool reflection = QXRenderer::sOpenReflectionMap;
        // The request is raised only for water that got past culling and loading. Height is one
        // shared value, so a later surface overwrites an earlier one's.
        if (reflection) {
            QXRenderer::sReflectionHeight = water->mHeight;
            QXRenderer::sReflectionRequest = true;
        }
        touch(water);
        const Switches s = switchesFor(water->getBoundBox());
        const bool ns = QXRenderer::sOpenNormalSpecular;
        const int program = waterProgram(s, ns, reflection);
        if (setupDraw(program, QXRenderContext::BLEND_NORMAL, QXContext::CULL_NONE, false, true, false, false, false)) {
            context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(61));
            const QXMatrix3D& state = stack->current().matrix;
            QXMatrix3D mvp = state;
            mvp.append(QXCamera::getRenderCamera().viewProjectionMatrix());
            context->setProgramMatrix(kVertexStage, CONST_MVP_MATRIX, &mvp, 0);
            setVector(kVertexStage, CONST_ACOLOR, water->color.r, water->color.g, water->color.b,
                      stack->current().alpha);
            // 1200 reflects even with the map off: the stage is bound whenever
            // the program samples it (white without a map), never otherwise.
            if (waterSamplesReflection(program)) {
                QXReflectionMap* map = QXReflectionMap::instance();
                // White also stands in when reflection is on but the map has no texture yet.
                QXTexture* target = reflection && map->texture ? static_cast<QXTexture*>(map->texture) : whiteTexture();
                touch(target);
                context->bindTexture(4, target, false, false);
            }
            lightUniforms(1.0f, water->worldMatrix);
            setCameraPosConstant();
            // Specular constants are sent under the same flag that chose the program above.
            if (ns) {
                const QXVector4& sc = QXRenderContext::sSpecularColor;
                setVector(kPixelStage, CONST_SPECULAR_COLOR, sc.x, sc.y, sc.z, sc.w);
                setSpecularDirConstant();
            }
            environmentUniforms(s, true);
            // The noise moves the normal map's coordinates with the running
            // time; without it the surface stands still.
            setWarpParams(true);
            touch(texture);
            context->bindTexture(0, texture, true, false);
            touch(noise);
            context->bindTexture(1, noise, true, false);
            context->bindVertexBuffer(water->getVertexBuffer(), 0);
            const int triangles = static_cast<int>(water->getIndexCount() / 3);
            stack->triangles += triangles;
            context->drawIndexed(water->getIndexBuffer(), 0, triangles);
        }
    }
    // Reached even when the water itself was held back or had no texture, so its children do not
    // depend on its loading.
    water->QXDisplayContainer::render(stack);
}

}  // namespace QXTerrainDraw
