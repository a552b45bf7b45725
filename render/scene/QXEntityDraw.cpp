#include "render/scene/QXEntityDraw.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "assets/QXAssets.h"
#include "core/QXBoundBox.h"
#include "core/QXEvent.h"
#include "core/QXObjEvent.h"
#include "core/QXScheduler.h"
#include "core/QXWeakRef.h"
#include "display/QXImage3D.h"
#include "display/QXRenderStateStack.h"
#include "display/QXStage.h"
#include "model/QXBoneTrack.h"
#include "model/QXMesh.h"
#include "model/QXMeshBox.h"
#include "model/QXObj3D.h"
#include "model/QXSkeleton.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXDeclarationCache.h"
#include "render/QXDrawSetup.h"
#include "render/QXFrustum.h"
#include "render/QXIndexBuffer.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "render/QXShaderConstants.h"
#include "render/QXShaderLibrary.h"
#include "render/QXTexture.h"
#include "render/QXVertexBuffer.h"
#include "render/scene/QXEntityDrawState.h"
#include "render/scene/QXMeshPasses.h"

QXAvatarDrawState::QXAvatarDrawState() = default;
QXAvatarDrawState::~QXAvatarDrawState() = default;

namespace {

constexpr int kVertexStage = 0;
// Position, colour, then the line's direction and half width in pixels.
constexpr int kFloatsPerVertex = 11;
constexpr float kHalfWidth = 1.0f;

// The debug colours, alpha in the top byte: red, green, blue, yellow,
// magenta, cyan.
const uint32_t kDebugColours[6] = {0x80FF0000u, 0x8000FF00u, 0x800000FFu, 0x80FFFF00u, 0x80FF00FFu, 0x8000FFFFu};

struct VertexBufferRelease {
    void operator()(QXVertexBuffer* buffer) const
    {
        buffer->dispose();
        delete buffer;
    }
};
struct IndexBufferRelease {
    void operator()(QXIndexBuffer* buffer) const
    {
        buffer->dispose();
        delete buffer;
    }
};

// The outlines of one object, rebuilt at each draw.
struct DebugShape {
    QXWeakRef<QXObj3D> object;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::unique_ptr<QXVertexBuffer, VertexBufferRelease> vertexBuffer;
    std::unique_ptr<QXIndexBuffer, IndexBufferRelease> indexBuffer;
    int bufferVertices = 0;
    int bufferIndices = 0;
};

std::map<QXObj3D*, DebugShape>& debugShapes()
{
    static std::map<QXObj3D*, DebugShape> shapes;
    return shapes;
}

void onDebugBoundsOwnerDisposed(void* arg);

QXFunction disposeListener()
{
    return QXFunction::fromFunction(&onDebugBoundsOwnerDisposed);
}

void onDebugBoundsOwnerDisposed(void* arg)
{
    QXEvent* event = static_cast<QXEvent*>(arg);
    QXEventDispatcher* target = event ? event->getTarget() : nullptr;
    if (!target)
        return;
    target->removeEventListener(QXObjEvent::OBJ_DISPOSE, disposeListener());
    auto& shapes = debugShapes();
    for (auto it = shapes.begin(); it != shapes.end(); ++it) {
        if (static_cast<QXEventDispatcher*>(it->first) == target) {
            shapes.erase(it);
            return;
        }
    }
}

void addSegment(DebugShape& shape, const QXVector3& a, const QXVector3& b, const float colour[4])
{
    const QXVector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
    const uint16_t first = static_cast<uint16_t>(shape.vertices.size() / kFloatsPerVertex);
    const QXVector3* ends[4] = {&a, &a, &b, &b};
    const float widths[4] = {kHalfWidth, -kHalfWidth, kHalfWidth, -kHalfWidth};
    for (int i = 0; i < 4; ++i) {
        const float vertex[kFloatsPerVertex] = {ends[i]->x, ends[i]->y, ends[i]->z, colour[0], colour[1], colour[2],
                                                colour[3],  d.x,        d.y,        d.z,       widths[i]};
        shape.vertices.insert(shape.vertices.end(), vertex, vertex + kFloatsPerVertex);
    }
    const uint16_t quad[6] = {first,
                              static_cast<uint16_t>(first + 1),
                              static_cast<uint16_t>(first + 2),
                              static_cast<uint16_t>(first + 1),
                              static_cast<uint16_t>(first + 3),
                              static_cast<uint16_t>(first + 2)};
    shape.indices.insert(shape.indices.end(), quad, quad + 6);
}

// The twelve edges of a box whose corner k takes the maximum on axis b
// where bit b of k is set.
void addBoxOutline(DebugShape& shape, const QXBoundBox& box, const float colour[4])
{
    for (int k = 0; k < 8; ++k) {
        for (int bit = 1; bit < 8; bit <<= 1) {
            if (!(k & bit))
                addSegment(shape, box.corner(k), box.corner(k | bit), colour);
        }
    }
}

void drawShape(DebugShape& shape, QXRenderStateStack* stack)
{
    QXContext* context = QXContext::instance;
    const int vertexCount = static_cast<int>(shape.vertices.size() / kFloatsPerVertex);
    const int indexCount = static_cast<int>(shape.indices.size());
    if (!context || vertexCount == 0 || vertexCount > 65535)
        return;
    if (!shape.vertexBuffer || shape.bufferVertices != vertexCount) {
        shape.vertexBuffer.reset(context->createVertexBuffer(vertexCount, kFloatsPerVertex));
        shape.bufferVertices = vertexCount;
    }
    if (!shape.indexBuffer || shape.bufferIndices != indexCount) {
        shape.indexBuffer.reset(context->createIndexBuffer(indexCount));
        shape.bufferIndices = indexCount;
    }
    if (!shape.vertexBuffer || !shape.indexBuffer)
        return;
    shape.vertexBuffer->upload(shape.vertices.data(), 0, vertexCount);
    shape.indexBuffer->upload(shape.indices.data(), 0, indexCount);

    stack->drawCalls += 1;
    if (!setupDraw(PROGRAM_LINE + 1, QXRenderContext::BLEND_NORMAL, QXContext::CULL_NONE, false, false, false, false,
                   false))
        return;
    QXMatrix3D mvp;
    QXMatrix3D::multiply(stack->current().matrix, QXCamera::getRenderCamera().viewProjectionMatrix(), mvp);
    context->setProgramMatrix(kVertexStage, CONST_MVP_MATRIX, &mvp, 0);
    QXStage* stage = QXStage::instance();
    const float sw = stage && stage->getWidth() > 0 ? stage->getWidth() : 1.0f;
    const float sh = stage && stage->getHeight() > 0 ? stage->getHeight() : 1.0f;
    const float scale[4] = {2.0f / sw, 2.0f / sh, 0.0f, 0.0f};
    context->setProgramVectors(kVertexStage, CONST_SCREEN_SCALE, scale, 1);
    const float colour[4] = {1.0f, 1.0f, 1.0f, stack->current().alpha};
    context->setProgramVectors(kVertexStage, CONST_ACOLOR, colour, 1);
    context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(31));
    context->bindVertexBuffer(shape.vertexBuffer.get(), 0);
    stack->triangles += indexCount / 3;
    context->drawIndexed(shape.indexBuffer.get(), 0, indexCount / 3);
}

int nowMs()
{
    QXScheduler* scheduler = QXScheduler::instance();
    return scheduler ? static_cast<int>(scheduler->getRunningTime()) : 0;
}

float distanceOf(const QXVector3& a, const QXVector3& b)
{
    return QXVector3(a.x - b.x, a.y - b.y, a.z - b.z).length();
}

// The image's scale: the stack's Z scale, grown with nearness under a
// perspective camera (an image at the reference distance keeps it).
float imageScale(float scaleZ, float distance)
{
    if (QXCamera::getRenderCamera().isOrtho || distance <= 0.0f)
        return scaleZ;
    return scaleZ * QXEntityDraw::kImageDistance / distance;
}

std::unique_ptr<QXImage3D> makeImage(float pivotY)
{
    auto image = std::make_unique<QXImage3D>();
    image->setTouchable(false);
    image->setPivot(0.5f, pivotY);
    image->followViewport = true;
    return image;
}

// A missing texture is looked up again at the next draw.
void findTexture(QXImage3D* image, const char* name)
{
    if (image->getTexture() || !QXAssets::instance)
        return;
    QXTexture* texture = dynamic_cast<QXTexture*>(QXAssets::instance->getTexture(name));
    if (texture)
        image->setTexture(texture);
}

void placeWorldMatrix(QXObj3D* object, QXRenderStateStack* stack)
{
    object->worldMatrix = stack->current().matrix;
    object->boundBoxStale = true;
}

}  // namespace

namespace QXEntityDraw {

bool sLoadUseProgress = false;

void renderEntity(QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    QXObj3D* object = entity.object.get();
    if (!object)
        return;
    entity.ribbonsStopped = false;
    placeWorldMatrix(object, stack);
    const bool hidden = (entity.patchMode == 1 && entity.patchCount == 0) ||
                        (entity.patchMode == 2 && entity.patchCount >= entity.patchTotal);
    // Parts of an avatar are never culled one by one; the scene camera's
    // frustum holds in every pass, the map passes too.
    // An object without a box has no extent to test and is not culled:
    // its world corners would be left from an earlier box or none at all.
    if (!QXCamera::isUIPass() && !entity.parentIsAvatar && !object->getAxisBox().empty) {
        if (object->boundBoxStale) {
            object->boundBox.transformBox(object->getAxisBox(), object->worldMatrix);
            object->boundBoxStale = false;
        }
        if (!QXCamera::sceneCamera().frustum.intersectBBox(object->boundBox))
            return;
    }
    if (!hidden) {
        QXMeshPasses::renderEntityPasses(entity, stack);
        object->QXDisplayContainer::render(stack);
    }
    if (QXRenderer::sShowBounds && (object->showBounds || entity.parentRoleShowsBounds))
        drawDebugBounds(object, entity.mesh, entity.skeleton, entity.frame, stack);
}

void renderAvatar(QXAvatarDrawState& avatar, QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    QXObj3D* object = entity.object.get();
    if (!object)
        return;
    entity.frameReady = avatar.loaded;
    const bool partOfEntity = entity.parentIsEntity;
    if (QXCamera::isUIPass() && !avatar.parentIsSprite3D && stack->depth > 0)
        setUIViewport(stack);
    if (entity.showShadow && QXRenderer::sSimpleShadow && !partOfEntity)
        drawBlobShadow(avatar, entity, stack);

    if (!entity.frameReady && QXRenderer::sSimpleAvatar && !partOfEntity) {
        drawLoadingImage(avatar, entity, stack, sLoadUseProgress ? avatar.loadProgress : 1.0f);
        placeWorldMatrix(object, stack);
        return;
    }
    if (!entity.frameReady && !QXRenderer::sSimpleAvatar && avatar.makePlaceholder) {
        if (!partOfEntity) {
            if (!avatar.placeholder)
                avatar.placeholder = avatar.makePlaceholder();
            if (avatar.placeholder) {
                if (avatar.setPlaceholderProgress)
                    avatar.setPlaceholderProgress(avatar.placeholder, sLoadUseProgress ? avatar.loadProgress : 0.0f);
                avatar.placeholder->render(stack);
            }
        }
    } else {
        if (avatar.placeholder) {
            if (avatar.recyclePlaceholder)
                avatar.recyclePlaceholder(avatar.placeholder);
            avatar.placeholder = nullptr;
        }
        renderEntity(entity, stack);
    }
    const bool mapPass =
        QXRenderer::sShadowMapPass || QXRenderer::sReflectionPass || QXRenderer::sDepthPass || QXRenderer::sGlowPass;
    if (!mapPass && avatar.hitFlag && nowMs() > avatar.hitEndTime) {
        avatar.hitFlag = false;
        avatar.hitEndTime = 0;
    }
}

void setUIViewport(QXRenderStateStack* stack)
{
    if (stack->depth < 1)
        return;
    const QXMatrix3D& parent = stack->entries[static_cast<size_t>(stack->depth - 1)].matrix;
    QXStage* stage = QXStage::instance();
    const float w = stage ? stage->getWidth() : 0.0f;
    const float h = stage ? stage->getHeight() : 0.0f;
    QXCamera::uiCamera().viewport(parent.m[12], parent.m[13], w, h);
    if (QXContext::instance)
        QXContext::instance->clear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 6);
}

void drawBlobShadow(QXAvatarDrawState& avatar, QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    QXObj3D* object = entity.object.get();
    if (!object)
        return;
    if (!avatar.shadowImage)
        avatar.shadowImage = makeImage(0.5f);
    QXImage3D* image = avatar.shadowImage.get();
    findTexture(image, "tex_shadow");
    const float scale =
        imageScale(stack->current().scaleZ, distanceOf(QXCamera::getRenderCamera().getEye(), image->position));
    image->setScaleX(scale);
    image->setScaleY(scale);
    image->setPosition(object->getPositionX(), object->getPositionY(), object->getPositionZ() - avatar.flyHeight);
    image->render(stack);
}

void drawLoadingImage(QXAvatarDrawState& avatar, QXEntityDrawState& entity, QXRenderStateStack* stack, float progress)
{
    QXObj3D* object = entity.object.get();
    if (!object)
        return;
    if (!avatar.loadingImage)
        avatar.loadingImage = makeImage(1.0f);
    QXImage3D* image = avatar.loadingImage.get();
    findTexture(image, "tex_unknown");
    const QXVector3 position(object->getPositionX(), object->getPositionY(), object->getPositionZ());
    const float scale = imageScale(stack->current().scaleZ, distanceOf(position, QXCamera::sceneCamera().getEye()));
    image->setScaleX(scale);
    image->setScaleY(scale);
    image->setPosition(position.x, position.y, position.z);
    image->progressY = progress;
    image->render(stack);
}

void drawDebugBounds(QXObj3D* object, QXMesh* mesh, QXSkeleton* skeleton, int frame, QXRenderStateStack* stack)
{
    if (!object)
        return;
    auto& shapes = debugShapes();
    auto found = shapes.find(object);
    // An entry left by an object deleted without its dispose.
    if (found != shapes.end() && found->second.object.get() != object) {
        shapes.erase(found);
        found = shapes.end();
    }
    if (found == shapes.end()) {
        found = shapes.emplace(object, DebugShape()).first;
        found->second.object = object;
        object->addEventListener(QXObjEvent::OBJ_DISPOSE, disposeListener());
    }
    DebugShape& shape = found->second;
    shape.vertices.clear();
    shape.indices.clear();
    if (!object->axisBox.empty) {
        QXBoundBox own;
        own.setBox(object->axisBox);
        const float white[4] = {1.0f, 1.0f, 1.0f, 0.5f};
        addBoxOutline(shape, own, white);
    }
    if (mesh) {
        for (size_t i = 0; i < mesh->boxes.size(); ++i) {
            const QXMeshBox* record = mesh->boxes[i];
            QXBoundBox corners = record->box;
            if (record->bone != -1 && skeleton && skeleton->isLoaded() && record->bone >= 0 &&
                static_cast<size_t>(record->bone) < skeleton->bones.size() && frame >= 0) {
                const QXMatrix3D* matrix =
                    skeleton->bones[static_cast<size_t>(record->bone)]->getFrameMatrix(static_cast<uint32_t>(frame));
                if (matrix)
                    corners.transform(record->box, *matrix);
            }
            const uint32_t packed = kDebugColours[i % 6];
            const float colour[4] = {((packed >> 16) & 0xFF) / 255.0f, ((packed >> 8) & 0xFF) / 255.0f,
                                     (packed & 0xFF) / 255.0f, (packed >> 24) / 255.0f};
            addBoxOutline(shape, corners, colour);
        }
    }
    drawShape(shape, stack);
}

int debugShapeCount()
{
    int alive = 0;
    for (auto& entry : debugShapes()) {
        if (entry.second.object.get())
            ++alive;
    }
    return alive;
}

int debugSegmentCount(QXObj3D* object)
{
    auto found = debugShapes().find(object);
    if (found == debugShapes().end() || found->second.object.get() != object)
        return 0;
    return static_cast<int>(found->second.indices.size() / 6);
}

}  // namespace QXEntityDraw
