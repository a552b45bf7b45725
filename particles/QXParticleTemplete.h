#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/QXAxisBox.h"
#include "core/QXObject.h"
#include "core/QXWeakRef.h"
#include "particles/QXParticleFrame.h"
#include "particles/QXParticleSettings.h"

class QXParticleSystem;
struct QXParticle;

// A recording of a particle file: the first system that loads the file
// outside editor mode (its master) is stepped in fixed steps of 1/30 s and
// every step is kept as a frame; every system of the file then replays the
// frames instead of simulating. One recording per url lives in the cache
// (QXParticleTempleteCache), which records them in turns.
//
// Recordings are bounded: at most kMaxRecordSeconds of simulated time after
// the delay and kMaxFrames frames; a recording whose master goes away before
// it ends is dropped from the cache, and the systems that waited on it load
// their file again (the first of them records it afresh). Together they are
// bounded by the cache's byte total, charged before a recording starts and
// before each frame grows it.
class QXParticleTemplete : public QXObject {
    QX_DECLARE_TYPE(QXParticleTemplete)
public:
    enum State { IDLE = 0, RECORDING = 1, FINISHED = 2 };

    static constexpr float kMaxRecordSeconds = 30.0f;
    static constexpr int kMaxFrames = 900;
    // Most particles one frame holds (a folded frame gathers the particles
    // of every cycle that lands on it).
    static constexpr int kMaxFrameParticles = 16384;

    QXParticleTemplete() = default;
    ~QXParticleTemplete() override;

    // One recording step; false when there is nothing (left) to record.
    bool loadStep() override;
    bool isLoaded() override { return mState == FINISHED; }
    int stepPriority() override { return -1; }

    virtual void onParticleCreated(QXParticle* particle) {}
    virtual void onParticleDestroyed(QXParticle* particle) {}
    virtual bool isRecordingDone();
    virtual void finishRecording() {}
    virtual void recordFrame() {}
    // Deletes every frame; the billboard kinds also release their buffers.
    virtual void clearFrames();
    // What one recorded particle costs in all the copies the kind keeps.
    virtual size_t particleBytes() const { return 0; }
    // What one frame costs besides its particles.
    static constexpr size_t kFrameBytes = sizeof(QXParticleFrame) + 48;
    // The most the recording of the master's file can hold: the particles
    // alive in every step it may take, each step a frame.
    size_t worstBytes(const QXParticleSystem& master) const;
    // What the frames hold now.
    size_t heldBytes() const
    {
        return static_cast<size_t>(mParticleCount) * particleBytes() + mFrames.size() * kFrameBytes;
    }

    // Makes the master record into this recording (idle recordings only).
    // False when the master cannot be recorded (a folded recording whose
    // cycle is not a positive number of seconds).
    bool startRecording(QXParticleSystem* master);
    // Detaches from the master: it is no longer stepped and its hooks are
    // cleared. The recording stays as it is.
    void detachMaster();
    // The master is going: a recording it has not finished is dropped from
    // the cache (the next system to load the file records it afresh).
    void masterGone(QXParticleSystem* master);

    // The recording for the url: the cached one, or a new one that the
    // system starts as master. Null for an empty url, a null system, a
    // system of a class that is not recorded, or one that cannot be.
    static QXParticleTemplete* obtain(const std::string& url, QXParticleSystem* system);
    // Index of the frame a replaying system shows, -1 when a finite replay
    // has ended; 0 frames gives -1.
    int replayFrameIndex(const QXParticleSystem& system) const;

    // A counted reference a replaying system takes and gives back: the
    // recording is deleted once neither the cache nor any system holds it.
    static void retainRef(QXParticleTemplete* templete);
    static void releaseRef(QXParticleTemplete* templete);

    int getState() const { return mState; }
    // Unfinished and without a master: nothing will record it any further.
    bool isAbandoned() const { return mState != FINISHED && !mMaster.get(); }
    const std::vector<std::unique_ptr<QXParticleFrame>>& getFrames() const { return mFrames; }
    int getFrameCount() const { return static_cast<int>(mFrames.size()); }
    int getParticleCount() const { return mParticleCount; }
    float getRecordTime() const { return mRecordTime; }
    const QXAxisBox& getBox() const { return mBox; }
    QXParticleSystem* getMaster() const { return mMaster.get(); }
    // The master's file settings as it started recording.
    const QXParticleSettings& getSettings() const { return mSettings; }

protected:
    // The master's recorded seconds after its delay, and whether the caps
    // are reached.
    bool capReached() const;
    // Folded kinds: the cycle in seconds, or 0 when the master has none.
    float cycleSeconds() const;

    std::vector<std::unique_ptr<QXParticleFrame>> mFrames;
    QXWeakRef<QXParticleSystem> mMaster;
    float mRecordTime = 0.0f;
    int32_t mState = IDLE;
    QXAxisBox mBox;
    int32_t mParticleCount = 0;
    QXParticleSettings mSettings;

private:
    void onCreatedHook(void* particle);
    void onDestroyedHook(void* particle);
    void finish();
    // The next frame fits the recording's share of the total (which grows
    // when the total has room).
    bool mayGrow();
};

// A replaying system's counted hold on its recording: one count taken when
// set, given back once when replaced or let go (the recording goes with the
// last count).
class QXParticleTempleteRef {
public:
    QXParticleTempleteRef() = default;
    ~QXParticleTempleteRef() { reset(); }
    QXParticleTempleteRef(const QXParticleTempleteRef&) = delete;
    QXParticleTempleteRef& operator=(const QXParticleTempleteRef&) = delete;

    void reset(QXParticleTemplete* templete = nullptr)
    {
        QXParticleTemplete* old = mRef.get();
        if (old == templete)
            return;
        QXParticleTemplete::retainRef(templete);
        mRef.reset(templete);
        QXParticleTemplete::releaseRef(old);
    }
    QXParticleTemplete* get() const { return mRef.get(); }
    QXParticleTemplete* operator->() const { return mRef.get(); }
    explicit operator bool() const { return mRef.get() != nullptr; }

private:
    QXWeakRef<QXParticleTemplete> mRef;
};
