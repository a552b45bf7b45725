#include "core/QXScheduler.h"

#include <algorithm>
#include <cmath>

#include "core/QXFunctionCall.h"
#include "core/QXLifetime.h"
#include "core/ScriptNumber.h"

QXScheduler* QXScheduler::sInstance = nullptr;

QXScheduler::QXScheduler()
{
    sInstance = this;
}

QXScheduler::~QXScheduler()
{
    if (sInstance == this)
        sInstance = nullptr;
}

void QXScheduler::addAnimatable(QXAnimatable* object)
{
    mPending.push_back({object, true});
    ++mQueuedFor[object];
}

void QXScheduler::removeAnimatable(QXAnimatable* object)
{
    mPending.push_back({object, false});
    ++mQueuedFor[object];
}

bool QXScheduler::hasAnimatable(const QXAnimatable* object) const
{
    return mAnimatables.count(const_cast<QXAnimatable*>(object)) != 0;
}

QXFunctionCall* QXScheduler::repeatCall(const QXFunction& handler, int intervalMs, int repeatCount, void* arg)
{
    QXFunctionCall* call = QXFunctionCall::createObj();
    if (!call)
        return nullptr;
    call->handler = handler;
    call->arg = arg;
    call->intervalMs = intervalMs;
    call->repeatCount = repeatCount;
    call->nextTimeMs = ScriptNumber::toInteger<int64_t>(static_cast<double>(intervalMs) + runningTime);
    addAnimatable(call);
    return call;
}

QXFunctionCall* QXScheduler::delayCall(const QXFunction& handler, int delayMs, void* arg)
{
    return repeatCall(handler, delayMs, 1, arg);
}

void QXScheduler::forget(QXAnimatable* object)
{
    if (mAnimatables.erase(object) != 0)
        mWalkStale = true;
    auto queued = mQueuedFor.find(object);
    if (queued != mQueuedFor.end()) {
        mForgottenBefore[object] = mPending.size();
        mDropped += queued->second;
        mQueuedFor.erase(queued);
    }
    // The snapshot is sorted by address, like the set it copies.
    auto it = std::lower_bound(mWalk.begin(), mWalk.end(), object,
                               [](const WalkEntry& entry, const QXAnimatable* key) { return entry.object < key; });
    if (it != mWalk.end() && it->object == object)
        it->gone = true;
}

void QXScheduler::setSpeed(float value)
{
    if (std::isfinite(value))
        speed = std::clamp(value, -kMaxSpeed, kMaxSpeed);
}

void QXScheduler::advance(float ms)
{
    // What a tick runs reaches scripts, and a script can reach a tick again
    // (a stage drawn as an object once ran a whole frame). A tick inside a
    // tick would fire the calls the outer one is firing a second time, and
    // free a call the outer walk still holds: it is refused.
    if (mAdvancing)
        return;
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(mAdvancing);

    // Due times compare against the running time: once it is NaN or endless,
    // every call would fire on every tick from then on.
    if (!std::isfinite(ms) || !std::isfinite(runningTime + static_cast<double>(ms)))
        ms = 0.0f;
    elapsedTime = ms;
    runningTime += static_cast<double>(ms);

    // Applying a change only compares identities; it never calls the object.
    for (std::size_t i = 0; i < mPending.size(); ++i) {
        const AnimatableChange& change = mPending[i];
        if (!mForgottenBefore.empty()) {
            auto forgotten = mForgottenBefore.find(change.object);
            if (forgotten != mForgottenBefore.end() && i < forgotten->second)
                continue;
        }
        if (change.add)
            mWalkStale |= mAnimatables.insert(change.object).second;
        else
            mWalkStale |= mAnimatables.erase(change.object) != 0;
    }
    mPending.clear();
    mForgottenBefore.clear();
    mQueuedFor.clear();
    mDropped = 0;

    // Walk a snapshot so that an animatable deleted during the tick (by the
    // scheduler after its last firing, or by anyone else) is skipped rather
    // than touched; changes queued during the walk wait for the next tick.
    // The snapshot is rebuilt only when the set changed: in a steady frame the
    // walk runs over contiguous memory.
    if (mWalkStale) {
        mWalk.clear();
        for (QXAnimatable* object : mAnimatables)
            mWalk.push_back({object, false});
        mWalkStale = false;
    }
    const QXObject::Type* callType = &QXFunctionCall::sType;
    for (std::size_t i = 0; i < mWalk.size(); ++i) {
        if (mWalk[i].gone)
            continue;
        QXAnimatable* object = mWalk[i].object;
        if (!object->isTypeAs(callType)) {
            object->advance(elapsedTime);
            continue;
        }
        auto* call = static_cast<QXFunctionCall*>(object);
        if (runningTime < static_cast<double>(call->nextTimeMs))
            continue;
        call->advance(elapsedTime);
        if (mWalk[i].gone)
            continue;  // the firing deleted the call
        if (call->repeatCount > 0 && --call->repeatCount == 0) {
            QXLifetime::free(call);  // it leaves the set on its way out
            continue;
        }
        call->nextTimeMs = ScriptNumber::toInteger<int64_t>(static_cast<double>(call->intervalMs) + runningTime);
    }
}
