#pragma once

#include <map>

struct QXParticle;
class QXParticleSystem;

// The first-life bookkeeping of the folded recordings (endless systems):
// each pool record has one first life, and the frames of one cycle hold
// every particle alive at their phase of it.
class QXParticleLifeFold {
public:
    enum Life { ALIVE = 1, ENDED = 2 };

    // The cycle length in seconds of the master's emission: the mean life,
    // scaled by the default rate over the emitter's rate when it has one.
    // 0 when that is not a positive finite number (zero lives, an infinite
    // rate): such a system cannot be folded.
    static float cycleSeconds(const QXParticleSystem& master);
    // The frame that the step at d seconds after the delay lands in: -1 for
    // a new frame (always while there is none), else an existing index.
    static int chooseFrame(float cycle, float d, int frameCount);

    // True when the particle's first life starts now.
    bool created(const QXParticle* particle);
    void destroyed(const QXParticle* particle);
    bool inFirstLife(const QXParticle* particle) const;
    int endedCount() const { return mEnded; }
    void clear()
    {
        mLives.clear();
        mEnded = 0;
    }

private:
    std::map<const QXParticle*, int> mLives;
    int mEnded = 0;
};
