#pragma once

#include <functional>
#include <memory>

class QXDisplayObject;
class QXImage3D;
class QXMesh;
class QXObj3D;
class QXRenderStateStack;
class QXSkeleton;
struct QXEntityDrawState;

// What an avatar adds to its entity state for its own draw: the blob shadow
// and the loading image (made on first need, owned here), readiness and load
// progress, the hit flag, and the pooled placeholder model, whose making,
// progress and return belong to the model code (installed as hooks).
struct QXAvatarDrawState {
    QXAvatarDrawState();
    ~QXAvatarDrawState();
    QXAvatarDrawState(const QXAvatarDrawState&) = delete;
    QXAvatarDrawState& operator=(const QXAvatarDrawState&) = delete;

    bool loaded = false;
    float loadProgress = 0.0f;
    bool hitFlag = false;
    int hitEndTime = 0;
    // A role's fly height: the blob shadow stays on the ground.
    float flyHeight = 0.0f;
    // The parent is a 3D sprite (or derived).
    bool parentIsSprite3D = false;

    std::unique_ptr<QXImage3D> shadowImage;
    std::unique_ptr<QXImage3D> loadingImage;

    // A default model is named to stand in while loading; without one a
    // loading avatar draws itself (the parts already loaded).
    bool defaultModel = false;
    // The placeholder shown while loading, null when none; the hooks make it
    // (already a child of the avatar, switches copied), set its reveal, and
    // hand it back to the pool.
    QXObj3D* placeholder = nullptr;
    std::function<QXObj3D*()> makePlaceholder;
    std::function<void(QXObj3D*, float)> setPlaceholderProgress;
    std::function<void(QXObj3D*)> recyclePlaceholder;
};

// The entity and avatar draws over the mesh passes: view culling, the
// children, the debug outlines of the bound boxes, the avatar's readiness,
// viewport in the UI layer, blob shadow, loading image and placeholder.
namespace QXEntityDraw {

// A loading avatar shows its placeholder model instead of the loading image
// when this is set (and simple avatars are off).
extern bool sLoadUseProgress;
// Reference distance of the avatar's screen-space images.
constexpr float kImageDistance = 1000.0f;

void renderEntity(QXEntityDrawState& entity, QXRenderStateStack* stack);
void renderAvatar(QXAvatarDrawState& avatar, QXEntityDrawState& entity, QXRenderStateStack* stack);

void setUIViewport(QXRenderStateStack* stack);
void drawBlobShadow(QXAvatarDrawState& avatar, QXEntityDrawState& entity, QXRenderStateStack* stack);
void drawLoadingImage(QXAvatarDrawState& avatar, QXEntityDrawState& entity, QXRenderStateStack* stack, float progress);

// The outlines of the object's own box (white, half alpha) and of each hit
// box of the mesh (the six debug colours in turn, under their bones at the
// frame), in the object's space, up to what one draw holds
// (QXDebugBounds::kMaxOutlines with the own box). Kept per object until it
// is disposed; the boxes without a bone are outlined once per mesh.
void drawDebugBounds(QXObj3D* object, QXMesh* mesh, QXSkeleton* skeleton, int frame, QXRenderStateStack* stack);
// Objects with outlines kept.
int debugShapeCount();
// Outline line segments drawn for an object at its last outline draw (0
// when none).
int debugSegmentCount(QXObj3D* object);

}  // namespace QXEntityDraw
