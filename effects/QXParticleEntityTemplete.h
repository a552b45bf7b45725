#pragma once

#include "particles/QXParticleLifeFold.h"
#include "particles/QXParticleTemplete.h"

// The recording of a finite entity system: each frame holds one record per
// live particle of one step.
class QXParticleEntityTemplete : public QXParticleTemplete {
public:
    void recordFrame() override;
    // A record with its texture rectangle, and its slot in the frame.
    size_t particleBytes() const override
    {
        return sizeof(QXParticleRecord) + sizeof(QXUVTransform) + sizeof(void*) + 32;
    }

protected:
    // Appends the master's particle in the pool slot to the frame.
    void recordParticle(QXParticleFrame& frame, int slot);
};

// The recording of an endless entity system: the first life of every pool
// record, folded into the frames of one emission cycle.
class QXParticleEntityLifeTemplete : public QXParticleEntityTemplete {
public:
    void onParticleCreated(QXParticle* particle) override { mLives.created(particle); }
    void onParticleDestroyed(QXParticle* particle) override { mLives.destroyed(particle); }
    bool isRecordingDone() override;
    void recordFrame() override;

private:
    QXParticleLifeFold mLives;
};
