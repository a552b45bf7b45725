/*
 * Draws one scene entity or avatar under the render state stack's current entry. renderEntity
 * takes the stack's matrix as the object's world matrix, tests the moved box against the scene
 * frustum, then runs the mesh passes, the children and, when switched on, the debug outlines.
 * renderAvatar wraps it: it sets the viewport for a UI pass, draws the shadow image first, and
 * chooses between a loading image, a placeholder and the entity itself. The images are made on
 * first use and kept in the avatar's draw state, so scale, position and progress are set again at
 * each draw.
 */
#include "render/scene/QXEntityDraw.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "assets/QXAssets.h"
#include "core/QXBoundBox.h"
#include "core/QXScheduler.h"
#include "core/ScriptNumber.h"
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
#include "render/QXFrustum.h"
#include "render/QXRenderer.h"
#include "render/QXTexture.h"
#include "render/scene/QXDebugBounds.h"
#include "render/scene/QXEntityDrawState.h"
#include "render/scene/QXMeshPasses.h"

// Defined in this file, where QXImage3D is a complete type: the state holds the shadow and loading
// images and lets them go when it is destroyed.
QXAvatarDrawState::QXAvatarDrawState() = default;
QXAvatarDrawState::~QXAvatarDrawState() = default;

namespace {

// The debug colours, alpha in the top byte: red, green, blue, yellow,
// magenta, cyan.
const uint32_t kDebugColours[6] = {0x80FF0000u, 0x8000FF00u, 0x800000FFu, 0x80FFFF00u, 0x80FF00FFu, 0x8000FFFFu};

// The colour of record i's outline, as red, green, blue and alpha.
std::array<float, 4> debugColour(size_t i)
{
    // Colours repeat after six records: record 7 takes entry 1, 0x8000FF00, which unpacks to (0,
    // 1, 0, 0.502).
    const uint32_t packed = kDebugColours[i % 6];
    return {((packed >> 16) & 0xFF) / 255.0f, ((packed >> 8) & 0xFF) / 255.0f, (packed & 0xFF) / 255.0f,
            (packed >> 24) / 255.0f};
}

// Without a scheduler the time is 0, so a hit flag with an end time of 0 or more does not run out
// in renderAvatar.
int nowMs()
{
    QXScheduler* scheduler = QXScheduler::instance();
    return scheduler ? ScriptNumber::toInteger<int>(scheduler->getRunningTime()) : 0;
}

float distanceOf(const QXVector3& a, const QXVector3& b)
{
    return QXVector3(a.x - b.x, a.y - b.y, a.z - b.z).length();
}

// The image's scale: the stack's Z scale, grown with nearness under a
// perspective camera (an image at the reference distance keeps it).
float imageScale(float scaleZ, float distance)
{
    // A distance of zero has to leave here, since it is the divisor below.
    if (QXCamera::getRenderCamera().isOrtho || distance <= 0.0f)
        return scaleZ;
    // At twice kImageDistance the image gets half of scaleZ, at half of it double.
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
    // Once a texture is set the lookup by name is skipped. An asset that is not a QXTexture fails
    // the cast and counts as missing.
    if (image->getTexture() || !QXAssets::instance)
        return;
    QXTexture* texture = dynamic_cast<QXTexture*>(QXAssets::instance->getTexture(name));
    if (texture)
        image->setTexture(texture);
}

// Only marks the box stale; renderEntity transforms it when it really tests the frustum, so
// objects that skip culling don't pay for it.
void placeWorldMatrix(QXObj3D* object, QXRenderStateStack* stack)
{
    object->worldMatrix = stack->current().matrix;
    object->boundBoxStale = true;
}

}  // namespace

namespace QXEntityDraw {

// While false, load progress is ignored: the loading image is drawn with progress 1 and the
// placeholder is told 0.
bool sLoadUseProgress = false;

void renderEntity(QXEntityDrawState& entity, QXRenderStateStack* stack)
{
    QXObj3D* object = entity.object.get();
    if (!object)
        return;
    // Cleared ahead of the frustum test, so a culled entity has it false too.
    entity.ribbonsStopped = false;
    placeWorldMatrix(object, stack);
    // In mode 2 with a total of 4, a count of 3 still draws and 4 hides. Hiding skips the passes
    // and the children, but not the debug outlines further down.
    const bool hidden = (entity.patchMode == 1 && entity.patchCount == 0) ||
                        (entity.patchMode == 2 && entity.patchCount >= entity.patchTotal);
    // Parts of an avatar are never culled one by one; the scene camera's
    // frustum holds in every pass, the map passes too.
    // An object without a box has no extent to test and is not culled:
    // its world corners would be left from an earlier box or none at all.
    if (!QXCamera::isUIPass() && !entity.parentIsAvatar && !object->getAxisBox().empty) {
        // placeWorldMatrix raised the flag above, so the test uses the box moved by this draw's
        // matrix and not by an earlier one.
        if (object->boundBoxStale) {
            object->boundBox.transformBox(object->getAxisBox(), object->worldMatrix);
            object->boundBoxStale = false;
        }
        if (!QXCamera::sceneCamera().frustum.intersectBBox(object->boundBox))
            return;
    }
    if (!hidden) {
        QXMeshPasses::renderEntityPasses(entity, stack);
        // The qualified name turns off virtual dispatch: the container's own render runs, whatever
        // the object's class overrides.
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
        // renderEntity is not reached on this path, so the world matrix is brought up to date
        // here.
        placeWorldMatrix(object, stack);
        return;
    }
    // An unloaded avatar that is part of an entity draws nothing in this branch. An unloaded one
    // without defaultModel goes to the else branch and is rendered as an entity.
    if (!entity.frameReady && !QXRenderer::sSimpleAvatar && avatar.defaultModel) {
        if (!partOfEntity && avatar.makePlaceholder) {
            if (!avatar.placeholder)
                avatar.placeholder = avatar.makePlaceholder();
            if (avatar.placeholder) {
                if (avatar.setPlaceholderProgress)
                    avatar.setPlaceholderProgress(avatar.placeholder, sLoadUseProgress ? avatar.loadProgress : 0.0f);
                avatar.placeholder->render(stack);
            }
        }
    } else {
        // The pointer is cleared so the placeholder is handed back once; if the avatar becomes
        // unloaded again, a new one is requested.
        if (avatar.placeholder) {
            if (avatar.recyclePlaceholder)
                avatar.recyclePlaceholder(avatar.placeholder);
            avatar.placeholder = nullptr;
        }
        renderEntity(entity, stack);
    }
    const bool mapPass =
        QXRenderer::sShadowMapPass || QXRenderer::sReflectionPass || QXRenderer::sDepthPass || QXRenderer::sGlowPass;
    // The test follows the drawing, so the draw that ends the hit still had the flag set. With an
    // end time of 1500 the flag holds at 1500 and falls at 1501. Map passes leave it alone.
    if (!mapPass && avatar.hitFlag && nowMs() > avatar.hitEndTime) {
        avatar.hitFlag = false;
        avatar.hitEndTime = 0;
    }
}

void setUIViewport(QXRenderStateStack* stack)
{
    if (stack->depth < 1)
        return;
    // The entry just below the current depth, for example entries[2] at depth 3; depth 0 has none,
    // hence the return above.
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
    // The shadow drops by the flying height: an avatar at Z 120 with flyHeight 50 has its shadow
    // at Z 70.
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
    // The own box may already take one outline, hence the minus one below: 65535 / 48 gives 1365
    // outlines, which leaves 1364 for records.
    QXDebugBounds::Shape& shape = QXDebugBounds::begin(object);
    // One draw holds the object's own box and this many records; a mesh of
    // more has the rest left out rather than lines built for nothing.
    const size_t records = mesh ? std::min(mesh->boxes.size(), size_t(QXDebugBounds::kMaxOutlines - 1)) : 0;
    QXDebugBounds::Shape* still = nullptr;
    if (records > 0) {
        // Records without a bone are the same for every entity of the mesh:
        // outlined once, and drawn from the mesh's shape.
        bool fresh = false;
        // The record count serves as the version: when a mesh goes from 3 records to 5, the shape
        // comes back empty and fresh, and the loop fills it again.
        still = &QXDebugBounds::shared(mesh, static_cast<int>(records), &fresh);
        for (size_t i = 0; i < records; ++i) {
            const QXMeshBox* record = mesh->boxes[i];
            if (record->bone == -1) {
                // Adding to a shape that is not fresh would pile up duplicates, as it keeps its
                // outlines between draws.
                if (fresh)
                    QXDebugBounds::addOutline(*still, record->box, debugColour(i).data());
                continue;
            }
            // Starts as the unposed box, which is what gets outlined when the skeleton is not
            // loaded, the bone or frame is out of range, or the bone gives no matrix.
            QXBoundBox corners = record->box;
            if (skeleton && skeleton->isLoaded() && record->bone >= 0 &&
                static_cast<size_t>(record->bone) < skeleton->bones.size() && frame >= 0) {
                const QXMatrix3D* matrix =
                    skeleton->bones[static_cast<size_t>(record->bone)]->getFrameMatrix(static_cast<uint32_t>(frame));
                if (matrix)
                    corners.transform(record->box, *matrix);
            }
            QXDebugBounds::addOutline(shape, corners, debugColour(i).data());
        }
    }
    // The object's shape was emptied by begin and is uploaded at each draw; the mesh's shape is
    // uploaded only after it was fresh.
    QXDebugBounds::draw(shape, stack, still);
}

// Shapes shared through a mesh are not in this count.
int debugShapeCount()
{
    return QXDebugBounds::shapeCount();
}

// Twelve segments an outline: an own box and two records give 36. The figure stays from the last
// outline draw while the object is culled.
int debugSegmentCount(QXObj3D* object)
{
    return QXDebugBounds::segmentCount(object);
}

}  // namespace QXEntityDraw
