#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/QXFunction.h"
#include "core/QXPoint.h"
#include "core/QXRankedList.h"
#include "core/QXVector3.h"
#include "core/QXWeakRef.h"
#include "model/CountedRef.h"
#include "model/QXObj3D.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSettings.h"
#include "render/scene/QXParticleParent.h"

class QXParticleAffector;
class QXParticleTemplete;
class QXParticleTempleteRef;
class QXParticleEmitter;
class QXTexture;
class QXTransformAffector;
class QXXML;
struct QXController;

// The simulation core of a particle effect: it owns one emitter, an ordered
// list of affectors, an optional transform affector and a pool of at most
// `quota` particle records, and advances them in steps of at least 1/30 s of
// scaled time, one step per frame at most. It draws nothing itself; the
// models among its children draw with its blend, warp, wrap and texture.
class QXParticleSystem : public QXObj3D, public QXParticleParent {
    QX_DECLARE_TYPE(QXParticleSystem)
public:
    // Systems above this quota are neither simulated nor drawn.
    static constexpr int kMaxQuota = 30;
    // 1/30 s in single precision: the least time a step takes.
    static constexpr float kStepTime = 0.033333335f;

    QXParticleSystem() = default;
    // Deletes the affectors, the pool, the transform affector and the emitter.
    ~QXParticleSystem() override;

    void dispose() override;
    // A system deleted while an effect lists it leaves the effect's list.
    void detachForDelete() override;
    void advance(float ms) override;
    const QXMatrix3D& getTransformMatrix() override;
    void describeParticleParent(QXParticleParentSwitches& out) const override;

    virtual void pause() { mPaused = true; }
    virtual void resume() { mPaused = false; }
    // Restarts: an empty pool, time 0, the default rate from the life range.
    virtual void initTotalParticles();
    virtual void setEntityFile(const std::string& path);
    virtual void loadXML(QXXML* root);
    virtual void updateParticles(bool force);
    // A reset pool record, or null when quota particles live.
    virtual QXParticle* createParticle();
    virtual void destroyParticle(QXParticle* particle, int slot);
    // False when the particle died in this step.
    virtual bool updateParticle(QXParticle* particle, int slot);

    // A new idle recording of the kind this class and its settings record
    // into; null for a class whose systems are not recorded.
    virtual QXParticleTemplete* makeTemplete() { return nullptr; }
    // The recording this system replays (or is the master of), or null.
    virtual QXParticleTemplete* getTemplete() const { return nullptr; }
    // Takes a recorded master's file settings in place of reading the file;
    // the system then replays the master's recording.
    void copySettings(const QXParticleSettings& master);
    // The file settings, as a recording keeps them.
    QXParticleSettings getSettings() const;

    // Renames the system; the effect that lists it files it under the new
    // name.
    void setName(const std::string& value);

    const std::string& getResUrl() const { return mResUrl; }
    void setResUrl(const std::string& url) { mResUrl = url; }
    void setParticleFile(const std::string& url);
    void setTexName(const std::string& path);
    QXTexture* getTexture() const { return mTexture.get(); }
    // Draws with a texture made elsewhere, holding one count on it.
    void setTexture(QXTexture* texture);
    void saveXML(QXXML* node);

    QXTransformAffector* getTransformAffector() const { return mTransformAffector; }
    // Deletes the transform affector held before and owns value, taken
    // from the system that held it before if any.
    void setTransformAffector(QXTransformAffector* value);
    // Ownership moves to the system (or its transform affector) only when
    // the answer is true, taken from the owner that held it before; an index
    // outside -1 to the count, or a record of another kind than the
    // transform's, is refused. One already listed here answers true and
    // stays where it is.
    bool addTransformController(QXController* controller, int index = -1);
    bool removeTransformController(QXController* controller);
    bool addAffector(QXParticleAffector* affector, int index = -1);
    bool removeAffector(QXParticleAffector* affector);
    int getAffectorIndex(const QXParticleAffector* affector) const;
    QXParticleAffector* getAffector(int index) const;
    int getAffectorCount() const { return static_cast<int>(mAffectors.size()); }
    // Deletes the emitter held before and takes value over, from the system
    // that held it before if any.
    bool setEmitter(QXParticleEmitter* value);
    // Forget an emitter or affector that leaves without being deleted here
    // (deleted elsewhere, or taken by another system).
    void letGoEmitter(QXParticleEmitter* value);
    void letGoAffector(QXParticleAffector* affector);
    // Replaces the emitter by one of the named kind with the common settings
    // (and the position) of the old one; an unknown name changes nothing.
    void resetEmitter(const std::string& kindName);

    static QXParticleEmitter* createEmitter(const std::string& name);
    static std::string getEmitterType(const QXParticleEmitter* emitter);
    static QXParticleAffector* createAffector(const std::string& name);
    static std::string getAffectorType(const QXParticleAffector* affector);
    // A new record of the named affector kind, or null.
    static QXController* createController(const std::string& name);

    // Where the system draws once more, relative to itself: the offsets of
    // the effect that holds it (the weather tiles its rain around the camera
    // this way). The vector belongs to the system's parent at the time of
    // the call and is read only while that parent still holds the system;
    // null draws no repeats.
    void setRepeatOffsets(const std::vector<QXVector3>* offsets);
    // The offsets in force, or null.
    const std::vector<QXVector3>* getRepeatOffsets() const;

    int getLiveCount() const { return mLiveCount; }
    QXParticle* getParticle(int slot) const;
    int getPoolSize() const { return static_cast<int>(mParticles.size()); }
    bool isPaused() const { return mPaused; }

    int32_t quota = 10;
    std::string texture_name;
    bool real_world_space = false;
    bool local_space = true;
    bool billboard_type = true;
    std::string entity_file;
    bool rotate_direction = false;
    bool repeat_tile = false;
    bool retain_appear = false;
    bool retain_top = false;
    QXPoint center_point{0.5f, 0.5f};
    // Owned; assign through setEmitter. Reads null once the emitter has
    // been deleted elsewhere.
    QXParticleEmitter* emitter = nullptr;
    float time_to_live_min = 1.0f;
    float time_to_live_max = 1.0f;
    float delayTime = 0.0f;
    float durationTime = 0.0f;
    float mDefaultRate = 10.0f;
    bool mEmissionForever = false;
    float mElapsed = 0.0f;
    float mStepTime = 0.0f;
    int32_t mStepIndex = 0;
    bool mIsPart2D = false;
    bool mIsRibbon = false;
    bool mBlendAdditive = false;
    bool mBlendMultiply = false;
    bool mOpenWarp = false;
    bool mUseTemplete = false;
    bool mRecording = false;
    std::string mGroupName;
    // The name the effect that lists the system filed it under (that
    // effect keeps it).
    std::string mFiledName;
    QXFunction mOnParticleCreated;
    QXFunction mOnParticleDestroyed;
    std::string mBindBoneName;

protected:
    // The path made absolute against the particle file's folder.
    std::string resolvePath(const std::string& path) const;
    // Written relative to that folder when it lies under it.
    std::string relativePath(const std::string& path) const;
    void joinScheduler();
    void leaveScheduler();
    // The loading of the drawable classes: the settings of the file's
    // recording when one exists, else the file itself, recorded with this
    // system as master outside editor mode.
    void loadRecorded(QXXML* root, QXParticleTempleteRef& templete);
    // A system waiting on a recording whose master went before it ended
    // reads its file again, and so records it afresh as the new master or
    // joins the recording another waiter started: true when the recording
    // was let go of (the system waits for its file then).
    bool takeOverAbandoned(QXParticleTempleteRef& templete);
    // A finite replay past its last frame: nothing live, OBJ_PLAYOUT, out
    // of the scheduler and, outside editor mode, hidden.
    void endReplay();

    std::vector<std::unique_ptr<QXParticle>> mParticles;
    int32_t mLiveCount = 0;
    bool mPaused = false;
    // In a ranked list: an add at any place, a removal and an index lookup
    // cost a logarithm of the count, not a walk or a shift of the rest.
    QXRankedList<QXParticleAffector> mAffectors;
    QXTransformAffector* mTransformAffector = nullptr;
    std::string mResUrl;

private:
    // Out of the list of the effect that holds it.
    void leaveHolder();
    void onFileArrived(void* arg);
    void onTextureArrived(void* arg);

    CountedRef<QXTexture> mTexture;
    const std::vector<QXVector3>* mRepeatOffsets = nullptr;
    QXWeakRef<QXDisplayContainer> mRepeatOwner;
    // The url asked of the asset queue and not yet arrived.
    std::string mPendingFile;
    std::string mPendingTexture;
};
