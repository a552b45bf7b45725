/*
 * Folds an endless emission into the frames of one cycle: cycleSeconds gives the cycle's length,
 * chooseFrame maps a later step onto a recorded frame, and the life map tells which particles are
 * still in their first life.
 */
#include "particles/QXParticleLifeFold.h"

#include <cmath>

#include "particles/QXParticleEmitter.h"
#include "particles/QXParticleSystem.h"

float QXParticleLifeFold::cycleSeconds(const QXParticleSystem& master)
{
    const float meanLife = (master.time_to_live_min + master.time_to_live_max) * 0.5f;
    float cycle = meanLife;
    // A mean life of 2 s at a default rate of 50 and an emitter rate of 25 gives a cycle of 4 s.
    if (master.emitter && master.emitter->emission_rate != 0.0f)
        cycle = meanLife * master.mDefaultRate / master.emitter->emission_rate;
    if (!std::isfinite(cycle) || !(cycle > 0.0f))
        return 0.0f;
    return cycle;
}

int QXParticleLifeFold::chooseFrame(float cycle, float d, int frameCount)
{
    const float c = cycle + 0.001f;
    // NaN times (an infinite delay) take a new frame too: the frame bound
    // ends such a recording.
    if (frameCount <= 0 || !(d > c))
        return -1;
    // Counts steps of 1/30 s past the cycle, rounded, less one: 0.1 s past it gives 3 - 1 = 2, so
    // frame 2, wrapped by the frame count.
    const double x = std::floor(static_cast<double>(d - c) * 30.0 + 0.5) - 1.0;
    if (!(x > 0.0))
        return 0;
    return static_cast<int>(std::fmod(x, static_cast<double>(frameCount)));
}

bool QXParticleLifeFold::created(const QXParticle* particle)
{
    // emplace leaves an existing entry alone, so a reused pool record reports false and stays
    // ENDED.
    auto [it, inserted] = mLives.emplace(particle, ALIVE);
    return inserted;
}

void QXParticleLifeFold::destroyed(const QXParticle* particle)
{
    auto it = mLives.find(particle);
    if (it == mLives.end() || it->second == ENDED)
        return;
    it->second = ENDED;
    ++mEnded;
}

bool QXParticleLifeFold::inFirstLife(const QXParticle* particle) const
{
    auto it = mLives.find(particle);
    return it != mLives.end() && it->second == ALIVE;
}
