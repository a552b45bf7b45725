#include "particles/QXParticleTemplete.h"

#include <algorithm>
#include <cmath>

#include "core/QXFunction.h"
#include "core/QXLifetime.h"
#include "particles/QXParticleLifeFold.h"
#include "particles/QXParticleSystem.h"
#include "particles/QXParticleTempleteCache.h"

QX_DEFINE_TYPE(QXParticleTemplete, QXObject)

QXParticleTemplete::~QXParticleTemplete()
{
    detachMaster();
}

void QXParticleTemplete::retainRef(QXParticleTemplete* templete)
{
    if (templete)
        templete->retain();
}

void QXParticleTemplete::releaseRef(QXParticleTemplete* templete)
{
    if (!templete)
        return;
    templete->release();
    // The last count may go from a listener inside work that goes on with
    // the recording (a copy of a system's settings reads it after the old
    // entities' dispose ran scripts): it is freed once the engine has left
    // that work. No table hands it out any more, the cache's own count being
    // the first to go.
    if (templete->refCount <= 0)
        QXLifetime::later([templete] { delete templete; });
}

QXParticleTemplete* QXParticleTemplete::obtain(const std::string& url, QXParticleSystem* system)
{
    if (url.empty() || !system)
        return nullptr;
    QXParticleTempleteCache& cache = QXParticleTempleteCache::instance();
    if (QXParticleTemplete* known = cache.find(url))
        return known;
    QXParticleTemplete* made = system->makeTemplete();
    if (!made)
        return nullptr;
    const size_t bytes = made->worstBytes(*system);
    if (!cache.mayHold(bytes, url) || !made->startRecording(system)) {
        delete made;
        return nullptr;
    }
    cache.add(url, made, bytes);
    return made;
}

size_t QXParticleTemplete::worstBytes(const QXParticleSystem& master) const
{
    // A finite file records while it emits and until its last particle
    // dies, a frame a step; a folded one keeps a frame a step of its cycle
    // and each pool record's first life once, however long the recording
    // waits for the last of them to start.
    auto stepsOf = [](float seconds) {
        if (!(seconds < kMaxRecordSeconds))
            seconds = kMaxRecordSeconds;
        return static_cast<size_t>(std::ceil(std::max(seconds, 0.0f) * 30.0f)) + 2;
    };
    const float life = std::max({master.time_to_live_min, master.time_to_live_max, 0.0f});
    const bool finite = master.durationTime > 0.0f;
    const size_t lives = stepsOf(finite ? master.durationTime + life : life);
    const size_t frames =
        std::min(static_cast<size_t>(kMaxFrames), finite ? lives : stepsOf(QXParticleLifeFold::cycleSeconds(master)));
    const size_t quota = static_cast<size_t>(std::clamp(master.quota, 0, kMaxFrameParticles));
    return quota * lives * particleBytes() + frames * kFrameBytes;
}

bool QXParticleTemplete::mayGrow()
{
    const QXParticleSystem* master = mMaster.get();
    const size_t live = master ? static_cast<size_t>(std::max(master->getLiveCount(), 0)) : 0;
    const size_t next = heldBytes() + live * particleBytes() + kFrameBytes;
    return QXParticleTempleteCache::instance().cover(this, next);
}

bool QXParticleTemplete::startRecording(QXParticleSystem* master)
{
    if (mState != IDLE || !master)
        return false;
    mMaster = master;
    if (master->durationTime <= 0.0f && QXParticleLifeFold::cycleSeconds(*master) <= 0.0f) {
        mMaster.reset();
        return false;
    }
    if (master->quota > QXParticleSystem::kMaxQuota || master->quota < 0) {
        mMaster.reset();
        return false;
    }
    mParticleCount = 0;
    mSettings = master->getSettings();
    master->mRecording = true;
    master->mOnParticleCreated = QXFunction::fromMethod(this, &QXParticleTemplete::onCreatedHook);
    master->mOnParticleDestroyed = QXFunction::fromMethod(this, &QXParticleTemplete::onDestroyedHook);
    mRecordTime = master->delayTime;
    mState = RECORDING;
    return true;
}

void QXParticleTemplete::onCreatedHook(void* particle)
{
    onParticleCreated(static_cast<QXParticle*>(particle));
}

void QXParticleTemplete::onDestroyedHook(void* particle)
{
    onParticleDestroyed(static_cast<QXParticle*>(particle));
}

void QXParticleTemplete::detachMaster()
{
    QXParticleSystem* master = mMaster.get();
    mMaster.reset();
    if (!master || mState != RECORDING)
        return;
    master->mRecording = false;
    master->mOnParticleCreated = QXFunction();
    master->mOnParticleDestroyed = QXFunction();
}

void QXParticleTemplete::masterGone(QXParticleSystem* master)
{
    if (!master || mMaster.get() != master)
        return;
    const bool unfinished = mState != FINISHED;
    detachMaster();
    if (unfinished)
        QXParticleTempleteCache::instance().remove(this);
}

bool QXParticleTemplete::capReached() const
{
    const QXParticleSystem* master = mMaster.get();
    const float after = master ? mRecordTime - master->delayTime : mRecordTime;
    return after > kMaxRecordSeconds || getFrameCount() >= kMaxFrames;
}

float QXParticleTemplete::cycleSeconds() const
{
    const QXParticleSystem* master = mMaster.get();
    return master ? QXParticleLifeFold::cycleSeconds(*master) : 0.0f;
}

bool QXParticleTemplete::isRecordingDone()
{
    const QXParticleSystem* master = mMaster.get();
    return !master || (mRecordTime > master->delayTime + master->durationTime && master->getLiveCount() == 0);
}

void QXParticleTemplete::finish()
{
    QXParticleSystem* master = mMaster.get();
    master->mRecording = false;
    master->mOnParticleCreated = QXFunction();
    master->mOnParticleDestroyed = QXFunction();
    mBox.mergeBox(master->getAxisBox());
    finishRecording();
    mState = FINISHED;
    // What was reserved and not recorded goes back to the total.
    QXParticleTempleteCache::instance().charge(this, heldBytes());
}

bool QXParticleTemplete::loadStep()
{
    QXParticleSystem* master = mMaster.get();
    if (mState == FINISHED)
        return true;
    if (!master || mState == IDLE)
        return false;
    // A system above the largest quota never advances, and a step would
    // size its pool to that quota: a master given such a quota while it is
    // recorded ends its recording with the frames it has.
    if (master->quota > QXParticleSystem::kMaxQuota || master->quota < 0) {
        finish();
        return true;
    }
    mRecordTime += QXParticleSystem::kStepTime;
    const float elapsed = master->mElapsed;
    master->mElapsed = mRecordTime;
    master->mStepTime = QXParticleSystem::kStepTime;
    master->updateParticles(true);
    // The step may run a script that deletes the master.
    if (mMaster.get() != master)
        return false;
    master->mElapsed = elapsed;
    // A frame past the recordings' total ends the recording with the frames
    // it has, as its own caps do.
    if (!isRecordingDone() && !capReached() && mayGrow()) {
        recordFrame();
        return true;
    }
    finish();
    return true;
}

void QXParticleTemplete::clearFrames()
{
    mFrames.clear();
    mParticleCount = 0;
}

int QXParticleTemplete::replayFrameIndex(const QXParticleSystem& system) const
{
    const int n = getFrameCount();
    if (n == 0)
        return -1;
    float at = (system.mElapsed - system.delayTime) * 30.0f - 1.0f;
    if (!(at > 0.0f))
        at = 0.0f;
    // Saturates: a system left running for ages still picks a frame.
    const long long i = at >= 9.0e18f ? static_cast<long long>(9.0e18) : static_cast<long long>(at);
    if (system.durationTime > 0.0f && i >= n)
        return -1;
    return static_cast<int>(i % n);
}
