/*
 * Copies the live particles of a master system into frames that can be replayed in place of the
 * simulation. The finite recording appends a new frame at each step, while the life recording
 * folds its steps into frames chosen by time within the emission cycle, until as many lives have
 * ended as the quota. Without a master nothing is recorded.
 */
#include "effects/QXParticleEntityTemplete.h"

#include <memory>

#include "particles/QXParticleSystem.h"

void QXParticleEntityTemplete::recordParticle(QXParticleFrame& frame, int slot)
{
    QXParticleSystem* master = mMaster.get();
    const QXParticle* particle = master ? master->getParticle(slot) : nullptr;
    if (!particle)
        return;
    auto record = std::make_unique<QXParticleRecord>();
    record->position = particle->position;
    record->colour = particle->colour;
    if (particle->uvRect)
        record->uvRect = std::make_unique<QXUVTransform>(*particle->uvRect);
    record->offset = particle->offset;
    record->rotation = particle->rotation;
    record->scale = particle->scale;
    record->born = particle->born;
    // A particle without a birth matrix gets the system's own matrix of this moment, so a record
    // carries a matrix either way.
    record->matrix = particle->birthMatrix ? *particle->birthMatrix : master->QXSprite3D::getTransformMatrix();
    frame.records.push_back(std::move(record));
    frame.count += 1;
    mParticleCount += 1;
}

void QXParticleEntityTemplete::recordFrame()
{
    QXParticleSystem* master = mMaster.get();
    if (!master)
        return;
    auto frame = std::make_unique<QXParticleFrame>();
    for (int i = 0; i < master->getLiveCount(); ++i)
        recordParticle(*frame, i);
    mFrames.push_back(std::move(frame));
}

bool QXParticleEntityLifeTemplete::isRecordingDone()
{
    const QXParticleSystem* master = mMaster.get();
    // A lost master also ends the recording, since no further life could end.
    return !master || mLives.endedCount() >= master->quota;
}

void QXParticleEntityLifeTemplete::recordFrame()
{
    QXParticleSystem* master = mMaster.get();
    if (!master)
        return;
    const int chosen =
        QXParticleLifeFold::chooseFrame(cycleSeconds(), mRecordTime - master->delayTime, getFrameCount());
    if (chosen < 0)
        mFrames.push_back(std::make_unique<QXParticleFrame>());
    QXParticleFrame& frame = chosen < 0 ? *mFrames.back() : *mFrames[static_cast<size_t>(chosen)];
    for (int i = 0; i < master->getLiveCount(); ++i) {
        // Later lives are left out, and the limit is needed because several steps may add to one
        // frame.
        if (mLives.inFirstLife(master->getParticle(i)) && frame.count < kMaxFrameParticles)
            recordParticle(frame, i);
    }
}
