#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "character/QXCallTimer.h"
#include "character/QXSceneEntitySwitches.h"
#include "character/QXUVTransform.h"
#include "core/QXColor.h"
#include "core/QXMatrix3D.h"
#include "core/QXWeakRef.h"
#include "model/CountedRef.h"
#include "model/QXMovable.h"
#include "render/QXTexture.h"

class QXCharacterEffect;
class QXRenderChunk;
class QXSkeleton;
struct QXEntityDrawState;

// The drawable model: a movable with the render switches, texture sets,
// UV transform, bone attachment, ribbon trails and the three timed looks
// (flow overlay, patch dissolve, ghost trail) that the mesh passes read. It
// draws itself through the entity draw of the renderer. Scene objects drive
// its switches through QXSceneEntitySwitches.
class QXEntity : public QXMovable, public QXSceneEntitySwitches {
    QX_DECLARE_TYPE(QXEntity)
public:
    static constexpr int SHOW_PATCH_NONE = 0;
    static constexpr int SHOW_PATCH_IN = 1;
    static constexpr int SHOW_PATCH_OUT = 2;
    // Most ghost records an entity keeps, from a script or an effect file:
    // every frame draws each of them over the whole mesh.
    static constexpr int kMaxGhostCount = 1000;

    // One earlier pose: where the entity stood and what it showed.
    struct GhostRecord {
        QXMatrix3D matrix;
        QXWeakRef<QXSkeleton> skeleton;
        int frame = 0;
    };

    QXEntity();
    ~QXEntity() override;

    void render(QXRenderStateStack* stack) override;
    // Cancels the texture loads, lets go of the attached effect, stops the
    // timers, then the movable's dispose (reset, OBJ_DISPOSE, children).
    void dispose() override;
    void reset() override;
    void updateTextures() override;
    int setFrameID(int frame) override;
    const QXMatrix3D& getTransformMatrix() override;
    bool intersectRay(const QXRay& ray, QXVector4* result) override;

    void setShowShadow(bool on) override { showShadow = on; }
    virtual void setShowGlow(bool on) { showGlow = on; }
    virtual void setShowEdge(bool on) { showEdge = on; }
    virtual void setShowGray(bool on) { showGray = on; }
    virtual void setDepthTest(bool on) { depthTest = on; }
    virtual void setDepthWrite(bool on) { depthWrite = on; }
    void setLighting(bool on) override { lighting = on; }
    void setSpecular(bool on) override;
    void setCameraLamp(bool on) override { cameraLamp = on; }
    void setReceiveShadow(bool on) override { receiveShadow = on; }
    void setReflection(bool on) override { openReflection = on; }
    void setSkin(int id, const std::string& material) override { setSkinID(id, material); }
    // Not owned: the colour must outlive its use (scene lamps own theirs).
    // Copied: the colour a script passes may be collected while the entity
    // still draws with it. Null switches the lamp light off.
    virtual void setLampLight(QXColor* color);

    // Four comma-separated numbers set the transform unless all are 0;
    // anything else removes it.
    void setUVtransform(const std::string& text) override;
    std::string getUVtransform() const;

    void setShowFlow(bool show, const std::string& texture, const std::string& textureMask, float speedX = 0.5f,
                     float speedY = 0.5f, uint32_t color = 0xFFFFFF, float alphaRange = 0.0f, float alphaSpeed = 0.0f,
                     bool map = false);
    // Seconds. A step of 0 or less is refused (false): the counts are
    // divided by it.
    bool setShowPatch(int mode, float duration = 3.0f, float delay = 0.0f, float step = 0.05f);
    // An interval of 0 or less, or a negative count, is refused (false); a
    // count past kMaxGhostCount keeps that many.
    bool setShowGhost(bool show, int count = 10, float interval = 0.1f, uint32_t color = 0);

    // The skin and ribbon textures effect code asks for, counted once they
    // arrive; an empty url lets go of the slot.
    void setSkinTexture(const std::string& url);
    void setRibbonTexture(const std::string& url);
    // The texture of url (or of the alias url) into the skin or ribbon slot:
    // one the asset queue holds is taken at once, otherwise it is requested
    // (a request still pending is withdrawn first) and taken on arrival.
    void loadSkinTexture(const std::string& url);
    void loadRibbonTexture(const std::string& url);
    // The gray tint from 0xRRGGBB, each byte / 255.
    void setGrayColor(uint32_t rgb);
    // Ribbon carriers an effect hangs under this entity: the spacing, colour
    // (0xRRGGBB) and bone are set on every call; the first call also makes
    // the ribbon a display child following this entity itself and lists it.
    void attachRibbonEntity(QXEntity* ribbon, int spacing, uint32_t rgb, const std::string& bone);
    // Out of its display parent (not disposed) and off the list.
    void detachRibbonEntity(QXEntity* ribbon);

    // Samples the ribbon trails from source's skeleton, or with a matrix
    // from the ribbons' own ends under it.
    void updateRibbons(QXEntity* source, const QXMatrix3D* matrix);
    void resetRibbons();
    virtual void resetChildRibbons();
    virtual int syncShowPatch(QXEntity* source) { return 0; }
    virtual int syncShowGhost(QXEntity* source) { return 0; }

    // The bone's matrix at the shown frame, cross-faded for 150 ms after an
    // animation switch; null when the bone or skeleton is missing. Shared:
    // valid until the next call.
    const QXMatrix3D* getBoneMatrix(const std::string& boneName);

    // Inserts trail points for the new ends (six floats) into trail (eight
    // floats a point, capacity points), newest first; the number inserted.
    int addTrailPoint(const float* ends, float* trail, int capacity, int count, bool smooth) const;
    // A ghost sample now (the timer's work).
    void takeGhostSample();
    // A patch tick now (the timer's work).
    void patchTick();

    // Fills the draw's view of this entity.
    virtual void describe(QXEntityDrawState& out);
    QXUVTransform* getUVTransformRecord() const { return uvTransform.get(); }
    QXCallTimer& getPatchTimer() { return mPatchTimer; }
    QXCallTimer& getGhostTimer() { return mGhostTimer; }

    bool showGhost = false;
    // Oldest first; at ghostCount records the oldest is taken off the front
    // and reused at the back.
    std::deque<std::unique_ptr<GhostRecord>> ghostFrames;
    int ghostCount = 0;
    QXColor ghostColor{0.0f, 0.0f, 0.0f, 1.0f};
    std::string ribbonBone;
    std::vector<QXWeakRef<QXEntity>> ribbonChildren;
    CountedRef<QXTexture> ribbonTexture;
    int ribbonSegment = 50;
    QXColor ribbonColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool ribbonsStopped = false;
    CountedRef<QXTexture> skinTexture;
    float skinFlowX = 0.0f;
    float skinFlowY = 0.0f;
    bool showShadow = false;
    bool showGlow = false;
    bool showEdge = false;
    bool showGray = false;
    QXColor grayColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool depthTest = true;
    bool depthWrite = true;
    bool showFlow = false;
    CountedRef<QXTexture> flowTexture;
    CountedRef<QXTexture> flowMask;
    float flowSpeedX = 0.0f;
    float flowSpeedY = 0.0f;
    float flowAlphaRange = 0.0f;
    float flowAlphaSpeed = 0.0f;
    QXColor flowColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool flowMap = false;
    int patchMode = 0;
    QXColor patchColor{1.0f, 0.0f, 0.0f, 1.0f};
    int patchDelay = 0;
    int patchCount = 0;
    int patchTotal = 0;
    float patchDensity = 1.0f;
    float patchEdge = 1.0f;
    std::unique_ptr<QXUVTransform> uvTransform;
    bool lighting = false;
    bool specular = false;
    QXColor partColor{0.8f, 0.8f, 0.8f, 1.0f};
    int partPower = 10;
    float partScale = 2.0f;
    bool receiveShadow = false;
    // The camera lamp and fog reach the entity.
    bool cameraLamp = true;
    bool openReflection = false;
    // A chunk with a second uv set and a light-map texture is drawn with it.
    bool useLightMap = true;
    std::optional<QXColor> lampLight;
    // The effect an avatar attached to this entity; it may go first.
    QXWeakRef<QXCharacterEffect> attachedEffect;
    std::string pendingFlowUrl;
    std::string pendingMaskUrl;
    std::string pendingSkinUrl;
    std::string pendingRibbonUrl;
    // Shown as an avatar's loading placeholder, revealed up to the progress.
    bool isPlaceholder = false;
    float loadingProgress = 0.0f;

private:
    void requestTexture(const std::string& url, std::string& pending, CountedRef<QXTexture>& slot,
                        void (QXEntity::*handler)(void*));
    void cancelTexture(std::string& pending, void (QXEntity::*handler)(void*));
    void onFlowArrived(void*);
    void onMaskArrived(void*);
    void onSkinArrived(void*);
    void onRibbonArrived(void*);
    void textureArrived(std::string& pending, CountedRef<QXTexture>& slot);
    void onGhostTimer(void*);
    void onPatchTimer(void*);

    QXCallTimer mGhostTimer;
    QXCallTimer mPatchTimer;
};
