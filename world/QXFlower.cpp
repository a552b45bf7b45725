/*
 * Draws a batch of flowers as upright textured quads with one indexed draw call, and bends the
 * flowers near the camera. Item i owns vertices 4i to 4i+3, six indices from 6i and feedback slot
 * i+1, so adding and removing must keep these in step. Rendering culls the whole batch by its
 * bounding box, then picks a shader program from the scene switches and the camera's distance.
 * Only when the camera is near are the bend offsets recomputed and uploaded, just before the draw.
 */
#include "world/QXFlower.h"

#include <cmath>

#include "core/QXScheduler.h"
#include "core/ScriptNumber.h"
#include "display/QXDisplayContainer.h"
#include "display/QXRenderStateStack.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXDeclarationCache.h"
#include "render/QXDrawSetup.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "render/QXShaderConstants.h"
#include "render/QXTexture.h"
#include "world/QXTerrainDraw.h"

QX_DEFINE_TYPE(QXFlower, QXShapeImage)

namespace {

constexpr float kPi = 3.14159265358979f;

void setVector(int stage, int id, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    QXContext::instance->setProgramVectors(stage, id, v, 1);
}

}  // namespace

QXFlower::QXFlower()
{
    mFloatsPerVertex = kFloats;
    mVertexCapacity = 0;
    mIndexCapacity = 0;
}

// The foot is the middle of the bottom edge, and the angle turns the quad about the vertical axis.
// With size 64 and angle 0, e is 32 and d is 0, so the quad spans x-32 to x+32 and z to z+64;
// angle 90 lays it along y instead.
void QXFlower::writeFlower(uint32_t base, const Item& item, int number)
{
    const float h = item.size / 2.0f;
    const float e = std::cos(item.angle * kPi / 180.0f) * h;
    const float d = std::sin(item.angle * kPi / 180.0f) * h;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float pos[4][3] = {{item.x + e, item.y + d, item.z + item.size},
                             {item.x - e, item.y - d, item.z + item.size},
                             {item.x + e, item.y + d, item.z},
                             {item.x - e, item.y - d, item.z}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (uint32_t k = 0; k < 4; ++k) {
        float* v = writeVertex(base + k, pos[k][0], pos[k][1], pos[k][2], black);
        v[7] = uv[k][0];
        v[8] = uv[k][1];
        // Only the top pair carries the flower's number and a share of its half width. The bottom
        // pair gets 0, the feedback slot that updateFeedback never writes, so its offset stays
        // zero.
        const bool top = k < 2;
        v[9] = top ? e / 8.0f : 0.0f;
        v[10] = top ? d / 8.0f : 0.0f;
        v[11] = top ? static_cast<float>(number) : 0.0f;
    }
}

void QXFlower::drawFlower(const QXVector3& foot, float size, float angle)
{
    // At the cap, or when no room can be reserved, the flower is dropped before anything has
    // changed.
    if (static_cast<int>(mItems.size()) >= kMaxFlowers || !reserve(4, 6))
        return;
    mItems.push_back({foot.x, foot.y, foot.z, size, angle, 0});
    // The offsets exist only after the first updateFeedback; from then on they must grow with the
    // items, as that method indexes up to slot mItems.size().
    if (!mFeedbacks.empty())
        mFeedbacks.resize(4 * mItems.size() + 4, 0.0f);
    const uint32_t base = mVertexCount;
    // The size is taken after the push, so numbers start at 1 and slot 0 stays free for the bottom
    // vertices.
    writeFlower(base, mItems.back(), static_cast<int>(mItems.size()));
    const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t k = 0; k < 6; ++k)
        writeIndex(mIndexCount + k, base + order[k]);
    commit(4, 6);
}

// Fills the gap with the last flower, so indices of flowers change on removal. The index data
// needs no rewrite, since every quad uses the same pattern relative to its base; cutting the
// counts drops the tail.
void QXFlower::removeFlower(int i)
{
    if (mItems.empty() || i < 0 || i >= static_cast<int>(mItems.size()))
        return;
    const int last = static_cast<int>(mItems.size()) - 1;
    if (i != last) {
        mItems[static_cast<std::size_t>(i)] = mItems.back();
        const std::size_t stride = 4u * kFloats;
        std::copy(mVertices.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(last)),
                  mVertices.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(last + 1)),
                  mVertices.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(i)));
        // The copied top vertices still hold the last flower's number and must take that of their
        // new place.
        for (int k = 0; k < 2; ++k)
            mVertices[stride * static_cast<std::size_t>(i) + static_cast<std::size_t>(k) * kFloats + 11] =
                static_cast<float>(i + 1);
        mVertexDirty = true;
    }
    mItems.pop_back();
    mVertexCount -= 4;
    mIndexCount -= 6;
}

void QXFlower::updateFeedback(const QXVector3& point, int now)
{
    if (mFeedbacks.empty())
        mFeedbacks.assign(4 * mItems.size() + 4, 0.0f);
    for (std::size_t i = 0; i < mItems.size(); ++i) {
        Item& item = mItems[i];
        float* offset = &mFeedbacks[4 * (i + 1)];
        // An expired push is cleared first, so a flower still within reach can be touched again in
        // the same call.
        if (item.touchTime > 0 && now - item.touchTime >= kPushMs) {
            offset[0] = offset[1] = offset[2] = 0.0f;
            item.touchTime = 0;
        }
        if (QXRenderer::sFeedbackNewWind && item.touchTime == 0) {
            const float dx = item.x - point.x, dy = item.y - point.y, dz = item.z - point.z;
            if (std::sqrt(dx * dx + dy * dy + dz * dz) < 100.0f) {
                // A touch time of 0 means untouched. The swing itself starts on a later call, when
                // dt has grown.
                item.touchTime = now;
                continue;
            }
        }
        if (item.touchTime <= 0)
            continue;
        const int dt = now - item.touchTime;
        // The sine crosses zero every 500 ms, just where the amplitude halves, so the steps cause
        // no jump. At dt 250 the push is 50 away from the point, at 750 it is 25 towards it.
        const float amplitude = dt <= 500 ? 50.0f : (dt <= 1000 ? 25.0f : 12.5f);
        const float l = std::sin(static_cast<float>(dt) * kPi / 500.0f) * amplitude;
        float px = item.x - point.x, py = item.y - point.y;
        const float len = std::sqrt(px * px + py * py);
        if (len != 0.0f) {
            px /= len;
            py /= len;
        }
        px *= l;
        py *= l;
        // Rescaling the leaning vector to the flower's size moves the top along an arc instead of
        // stretching the quad. With size 100 and a push of 50, the top shifts about 44.7 sideways
        // and 10.6 down.
        float qx = px, qy = py, qz = item.size;
        const float ql = std::sqrt(qx * qx + qy * qy + qz * qz);
        if (ql != 0.0f) {
            qx = qx / ql * item.size;
            qy = qy / ql * item.size;
            qz = qz / ql * item.size;
        }
        offset[0] = qx;
        offset[1] = qy;
        offset[2] = qz - item.size;
    }
}

// Height fog wins over plain fog. The middle values are even and below 20, so the near and shadow
// terms never collide: shadow, fog, lamp and near give 1300 + 20 + 14 + 1 = 1335.
int QXFlower::programId(bool shadow, bool fog, bool lamp, bool heightFog, bool near)
{
    int value;
    if (heightFog)
        value = lamp ? 18 : 16;
    else if (fog)
        value = lamp ? 14 : 12;
    else
        value = lamp ? 10 : 0;
    return 1300 + (shadow ? 20 : 0) + value + (near ? 1 : 0);
}

namespace {

// Only a camera close by bends the flowers, and only with feedback on.
bool nearPossible()
{
    return QXRenderer::sOpenFeedback;
}

}  // namespace

// Must cover what draw can select: the same shadow switch, and near variants only while feedback
// is on.
std::vector<int> QXFlower::programChoices()
{
    std::vector<int> ids;
    const bool shadow = QXRenderer::sOpenShadowMap;
    for (const QXTerrainDraw::Switches& s : QXTerrainDraw::switchChoices(getBoundBox())) {
        for (bool near : {false, true}) {
            if (!near || nearPossible())
                ids.push_back(programId(shadow, s.fog, s.lamp, s.heightFog, near));
        }
    }
    return ids;
}

void QXFlower::dispose()
{
    if (QXDisplayContainer* p = getParent())
        p->removeChild(this, false);
}

void QXFlower::render(QXRenderStateStack* stack)
{
    if (!stack)
        return;
    worldMatrix = stack->current().matrix;
    // The box depends on the matrix just taken, so it is marked stale before the culling test asks
    // for it. A batch that is empty or outside the frustum also skips its children.
    boundBoxStale = true;
    if (axisBox.empty)
        return;
    QXCamera& camera = QXCamera::sceneCamera();
    camera.buildFrustum();
    if (!camera.frustum.intersectBBox(getBoundBox()))
        return;
    draw(stack);
    QXDisplayContainer::render(stack);
}

void QXFlower::draw(QXRenderStateStack* stack)
{
    QXContext* context = QXContext::instance;
    QXTexture* texture = getTexture();
    if (!context || QXRenderer::sShadowMapPass || QXRenderer::sReflectionPass || QXRenderer::sDepthPass ||
        QXRenderer::sGlowPass || !texture || mVertexCount == 0 || mIndexCount == 0)
        return;
    // While the device defers uploads, buffers or a texture still off it
    // are queued for the GPU manager's load steps, and the shape waits.
    if (QXContext::frameEnded && (!hasGPU() || !texture->hasGPU())) {
        // Buffers go first; the texture is queued once they are on the device.
        QXFreeGPUManager::instance()->addPending(hasGPU() ? static_cast<QXObject*>(texture) : this);
        return;
    }
    if (!uploadGPU())
        return;
    stack->drawCalls += 1;
    QXFreeGPUManager::instance()->touch(this);
    QXBoundBox& box = getBoundBox();
    const QXVector3 c((box.v1.x + box.v8.x) * 0.5f, (box.v1.y + box.v8.y) * 0.5f, (box.v1.z + box.v8.z) * 0.5f);
    const float dx = box.v8.x - box.v1.x, dy = box.v8.y - box.v1.y, dz = box.v8.z - box.v1.z;
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f;
    QXCamera& camera = QXCamera::sceneCamera();
    const float cx = c.x - camera.center.x, cy = c.y - camera.center.y;
    // The reach is the box's half diagonal plus the 100 units of updateFeedback, measured without
    // height. A 300 by 400 flat box has r = 250 and counts as near up to 350.
    const bool near = nearPossible() && std::sqrt(cx * cx + cy * cy) <= r + 100.0f;
    const QXTerrainDraw::Switches s = QXTerrainDraw::switchesFor(box);
    const bool shadow = QXRenderer::sOpenShadowMap;
    const int program = programId(shadow, s.fog, s.lamp, s.heightFog, near);
    if (!setupDraw(program, QXRenderContext::BLEND_NORMAL, QXContext::CULL_NONE, true, true, false, false, false))
        return;
    context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(62));
    const QXMatrix3D& state = stack->current().matrix;
    if (near) {
        // The matrix's translation is taken off because items are kept in local coordinates. The
        // box's middle height replaces the camera's, so how high the camera hovers does not
        // matter.
        const QXVector3 point(camera.center.x - state.m[12], camera.center.y - state.m[13], c.z);
        const int now =
            QXScheduler::instance() ? ScriptNumber::toInteger<int>(QXScheduler::instance()->getRunningTime()) : 0;
        updateFeedback(point, now);
        // The count comes from the items, plus one for slot 0, because the array is not shrunk
        // when flowers are removed.
        context->setProgramVectors(0, CONST_FEEDBACKS, mFeedbacks.data(), static_cast<int>(mItems.size() + 1));
    }
    QXMatrix3D mvp = state;
    mvp.append(QXCamera::getRenderCamera().viewProjectionMatrix());
    context->setProgramMatrix(0, CONST_MVP_MATRIX, &mvp, 0);
    setVector(0, CONST_ACOLOR, color.r, color.g, color.b, stack->current().alpha);
    const QXVector3& l = QXRenderContext::sLightDir;
    setVector(1, CONST_LIGHT_DIR, -l.x, -l.y, -l.z, 1.0f);
    const QXVector4& a = QXRenderContext::sLightAmbient;
    const QXVector4& d = QXRenderContext::sLightDiffuse;
    setVector(1, CONST_LIGHT_AMBIENT, a.x, a.y, a.z, a.w);
    setVector(1, CONST_LIGHT_DIFFUSE, d.x, d.y, d.z, d.w);
    context->setProgramMatrix(0, CONST_WORLD_MATRIX, &worldMatrix, 0);
    if (shadow)
        QXTerrainDraw::shadowUniforms(state, 1);
    QXTerrainDraw::environmentUniforms(s, true);
    const float t = QXScheduler::instance() ? QXScheduler::instance()->getRunningTime() / 1000.0f : 0.0f;
    setVector(0, CONST_TIME_PARAMS, t, std::sin(t), std::cos(t), 0.0f);
    QXFreeGPUManager::instance()->touch(texture);
    context->bindTexture(0, texture, true, false);
    context->bindVertexBuffer(getVertexBuffer(), 0);
    const int triangles = static_cast<int>(mIndexCount / 3);
    stack->triangles += triangles;
    context->drawIndexed(getIndexBuffer(), 0, triangles);
}
