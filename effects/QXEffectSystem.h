#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "character/QXCallTimer.h"
#include "character/QXCharacterEffect.h"
#include "core/QXRankedList.h"
#include "core/QXVector3.h"
#include "core/QXWeakRef.h"
#include "particles/QXParticleHost.h"

class QXEntity;
class QXPackFile;
class QXParticleGroup;
class QXParticleSystem;
class QXSound;
class QXTween;
class QXXML;

// A timed visual effect of the 3D scene: particle systems in named groups,
// a time line (delay, duration, play-out), a flight towards a target, and the
// looks it lends the character that plays it (flow, ghost, ribbon, patch,
// tint, an extra model, a sound). Loaded from an effect file; the first
// effect of a url becomes its definition and later ones copy it.
//
// The effect owns its particle systems and groups. Its owner, bind entity,
// follow and flight targets are held weakly: any of them may go first.
// Effects are not auto-disposed: dispose stops the effect and hands its
// particle systems to the dispose pool, and only a delete (or the pool after
// QXEffectPool::recycle) frees the effect itself.
class QXEffectSystem : public QXCharacterEffect, public QXParticleHost {
    QX_DECLARE_TYPE(QXEffectSystem)
public:
    QXEffectSystem();
    ~QXEffectSystem() override;

    void dispose() override;
    // A listed particle system the script deletes (or another effect takes
    // over) leaves the list and its group first.
    bool releaseHeld(QXObject* held) override;
    void advance(float ms) override;
    void prepareRender() override;
    void render(QXRenderStateStack* stack) override;
    void setScale(float sx, float sy, float sz) override;

    // QXCharacterEffect
    void replay() override;
    void stopSound() override;
    void moveToTarget(const QXVector3* point, QXObj3D* target, float seconds) override;

    // QXParticleHost
    float hostDelay() const override { return delay; }
    float hostElapsed() const override { return mElapsed; }
    float hostTimeScale() const override;
    const QXMatrix3D* hostBoneMatrix(const std::string& boneName) override;
    // Only an effect of exactly this class lends its members its flag.
    bool hostShowsBounds() const override { return showBounds && isTypeOf(&QXEffectSystem::sType); }
    void hostSystemRenamed(QXParticleSystem* system) override;

    // Loads the effect file of url (through its pack when packs are on and
    // usePack is set). The url the effect already loads or holds is ignored.
    void setEffect(const std::string& url, bool usePack = true);
    void stop();
    void pause();
    void resume();
    void setColor(float r, float g, float b, float a = 1.0f);
    void setPlaySound(bool on);
    void initWithEmpty();

    int getParticleCount();
    QXParticleSystem* getParticle(int index);
    int findParticleSystem(const QXParticleSystem* system);
    QXParticleSystem* getParticleSystem(const std::string& name);
    // Moves system here: an effect that lists it lets go of it first. False
    // (nothing changed) when it is listed here already or its holder will
    // not let it go.
    bool addParticleSystem(QXParticleSystem* system);
    void delParticleSystem(QXParticleSystem* system);
    bool switchParticleSystem(int from, int to);
    int getParticleGroupCount() const { return static_cast<int>(mParticleGroups.size()); }
    QXParticleGroup* getParticleGroup(int index) const;
    // The first group of that exact name, or null.
    QXParticleGroup* findGroup(const std::string& name) const;

    const std::string& getResUrl() const { return resUrl; }
    void setResUrl(const std::string& url) { resUrl = url; }
    bool getDrawingMask() const { return mDrawingMask; }
    void setDrawingMask(bool on) { mDrawingMask = on; }
    // A total scale of 0 is ignored; the requested scale is applied again.
    void setTotalScale(float scale);
    QXEntity* getBindEntity() const { return mBindEntity.get(); }
    QXEntity* getRibbonEntity() const { return mRibbonEntity.get(); }
    QXEntity* getModelEntity() const { return mModelEntity.get(); }
    QXPackFile* getPack() const { return mPack.get(); }
    bool isCulling() const { return mCullTimer.running(); }
    // Disposed: its particle systems went to the dispose pool with it.
    bool isDisposed() const { return mDisposed; }
    bool isFlightPending() const { return mFlyTimer.running(); }
    // Waiting for its document or pack: the systems it will hold are not
    // known yet (at most kMaxEntries).
    bool isLoading() const { return !mPendingDocument.empty() || !mPendingPack.empty(); }
    // Most particle systems (and groups) one effect file lists.
    static constexpr int kMaxEntries = 256;

    // Reads an effect document (or copies the url's definition).
    void loadXML(QXXML* root);
    // Copies the settings, systems and groups of a definition.
    void copyFrom(QXEffectSystem* definition);
    // Writes the definition onto node, its root.
    void saveXML(QXXML* node);

    // Binds to the owner's part and lends it the effect's looks.
    void updateBinding();
    // Takes the looks back and forgets owner and bind entity.
    void detachOwner();
    // Measures one settled system per group and culls the groups (scene
    // effects, every tick).
    void cullGroups(void* arg = nullptr);

    static bool sLoadUsePack;

    float mElapsed = 0.0f;
    // Counts the plays: a play-out listener that plays the effect again is
    // seen by the play-out, which then leaves the new play alone.
    uint64_t mPlays = 0;
    std::string mBindPartName;
    std::string mBindBoneName;
    std::string mFlowTexture;
    std::string mFlowTextureMask;
    float mFlowSpeedX = 0.5f;
    float mFlowSpeedY = 0.5f;
    float mFlowAlphaRange = 0.0f;
    float mFlowAlphaSpeed = 0.0f;
    uint32_t mFlowColour = 0xFFFFFF;
    bool mFlowMap = false;
    uint32_t mGhostCount = 0;
    float mGhostInterval = 0.1f;
    uint32_t mGhostColour = 0;
    std::string mRibbonModel;
    std::string mRibbonTexture;
    uint32_t mRibbonSpace = 50;
    uint32_t mRibbonColour = 0xFFFFFF;
    float mShakeTime = 0.0f;
    float mShakeDuration = 0.0f;
    float mShakeRange = 0.0f;
    float mShakeWaveLen = 0.05f;
    bool mShakeEnable = false;
    bool mMotionBlurEnable = false;
    float mMotionBlurTime = 0.0f;
    float mMotionBlurDuration = 0.0f;
    float mPatchTime = 0.0f;
    float mPatchDuration = 0.0f;
    uint32_t mPatchColour = 0xFF0000;
    float mPatchDensity = 1.0f;
    float mPatchEdge = 1.0f;
    bool mPatchDirection = true;
    bool mPause = false;
    bool mSceneEffect = false;
    float mTimeScale = 1.0f;
    float mTotalScale = 1.0f;
    QXVector3 mRequestedScale{1.0f, 1.0f, 1.0f};
    float mFlyTargetX = 0.0f;
    float mFlyTargetY = 0.0f;
    float mFlyDuration = 0.0f;
    float mFlyingLength = 0.0f;
    bool mFlyingRotate = false;
    QXVector3 mFlyOffset{0.0f, 0.0f, 0.0f};
    std::string mEffectModel;
    std::string mEffectModelTexture;
    uint32_t mEffectModelColour = 0xFFFFFF;
    float mEffectFlowSpeedX = 0.0f;
    float mEffectFlowSpeedY = 0.0f;
    std::string mSoundFile;
    float mMountHeight = 0.0f;
    float mFollowTime = 0.0f;
    int32_t mModelGray = 0;
    uint32_t mModelColour = 0xFFFFFF;
    bool mDrawingMask = false;
    // As the root of effects made for particles: how many of those live
    // under it (kept by the entity particle systems that make them), and
    // what they weigh with the systems and models made through them.
    int mParticleEffects = 0;
    int mParticleObjects = 0;

private:
    // Systems of one name, in list order: the first is the one a lookup by
    // that name answers.
    struct ListOrder {
        const QXEffectSystem* effect;
        bool operator()(const QXParticleSystem* a, const QXParticleSystem* b) const;
    };
    using SameName = std::set<QXParticleSystem*, ListOrder>;

    // Takes system out of the list and its group (it stays a child).
    bool unlist(QXParticleSystem* system);
    // Files a listed system under its name, or takes it out of the file.
    void fileByName(QXParticleSystem* system);
    void unfileByName(QXParticleSystem* system);
    // A new system of the class the file's extension names, set up as the
    // effect's child; null when the class is missing.
    QXParticleSystem* makeSystem(const std::string& file, bool entityKind);
    void appendSystem(QXParticleSystem* system);
    // Members join their groups; then scheduler, culling, sound and
    // OBJ_INITED.
    void finishLoad();
    void joinGroup(QXParticleSystem* system, QXParticleGroup* group);
    void startCulling();
    void restartSound();
    void applyScale();
    void applyTint();
    void applyPatch(QXObj3D* owner);
    void followObject(QXObj3D* target);
    float ownerPlaySpeed() const;
    void playOut();
    void readRoot(QXXML* root);
    void readElements(QXXML* root);
    void onDocument(void* arg);
    void onPack(void* arg);
    void startFlight(void* arg);
    void onFlightUpdate(void* arg);
    void onStretchUpdate(void* arg);
    void aimAtTarget();
    // Withdraws a pending document or pack request.
    void cancelLoads();
    void releasePack();

    // The systems in list order. Each is held by the effect (its holder),
    // and a system that goes leaves the list at once, so every entry is
    // alive; finding, reaching by index and moving cost a logarithm.
    QXRankedList<QXParticleSystem> mParticleSystems;
    // The listed systems by the name they were filed under
    // (QXParticleSystem::mFiledName), kept as they are renamed.
    std::unordered_map<std::string, SameName> mByName;
    std::vector<std::unique_ptr<QXParticleGroup>> mParticleGroups;
    QXWeakRef<QXEntity> mBindEntity;
    // Made by the effect and disposed with it; weak because the entity it
    // hangs under may dispose it first.
    QXWeakRef<QXEntity> mRibbonEntity;
    QXWeakRef<QXEntity> mModelEntity;
    QXWeakRef<QXObj3D> mFlyTarget;
    QXWeakRef<QXPackFile> mPack;
    QXCallTimer mFlyTimer;
    QXCallTimer mCullTimer;
    QXWeakRef<QXSound> mSoundHandle;
    std::string mPendingDocument;
    std::string mPendingPack;
    bool mDisposed = false;
};
