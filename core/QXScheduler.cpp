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
    mAnimatables.erase(object);
    auto queued = mQueuedFor.find(object);
    if (queued != mQueuedFor.end()) {
        mForgottenBefore[object] = mPending.size();
        mDropped += queued->second;
        mQueuedFor.erase(queued);
    }
    // The snapshot is sorted by address, like the set it copies.
    auto it = std::lower_bound(mWalk.begin(), mWalk.end(), object,
                               [](const WalkEntry& entry, const QXAnimatable* key) { return entry.object < key; });
    if (it != mWalk.end() && it->object == object && !it->gone) {
        it->gone = true;
        ++mWalkGone;
    }
}

void QXScheduler::updateWalk(std::vector<QXAnimatable*>& touched)
{
    if (touched.empty() && mWalkGone == 0)
        return;
    // The objects the queue added or took away, in address order, each once
    // (one added and taken away again in a tick is either, as the set has it).
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    // One pass over the snapshot and the changes, both in address order: the
    // objects gone or taken away are left out and those added go in their
    // place. A tick after a change costs a copy of the snapshot, not a walk
    // of the set's nodes; the copy runs over plain arrays, as the walk does.
    std::vector<WalkEntry>& next = mWalkSpare;
    next.resize(mWalk.size() + touched.size());
    const WalkEntry* entry = mWalk.data();
    const WalkEntry* const entryEnd = entry + mWalk.size();
    QXAnimatable* const* change = touched.data();
    QXAnimatable* const* const changeEnd = change + touched.size();
    WalkEntry* out = next.data();
    auto keep = [&](QXAnimatable* object) {
        if (mAnimatables.count(object))
            *out++ = {object, false};
    };
    for (; entry != entryEnd; ++entry) {
        for (; change != changeEnd && *change < entry->object; ++change)
            keep(*change);
        if (change != changeEnd && *change == entry->object) {
            // Listed before the tick: kept while in the set, unless it was
            // deleted (a later object at its address is added anew).
            keep(*change++);
        } else if (!entry->gone) {
            *out++ = *entry;
        }
    }
    for (; change != changeEnd; ++change)
        keep(*change);
    next.resize(static_cast<std::size_t>(out - next.data()));
    mWalk.swap(next);
    mWalkGone = 0;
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
    std::vector<QXAnimatable*> touched;
    for (std::size_t i = 0; i < mPending.size(); ++i) {
        const AnimatableChange& change = mPending[i];
        if (!mForgottenBefore.empty()) {
            auto forgotten = mForgottenBefore.find(change.object);
            if (forgotten != mForgottenBefore.end() && i < forgotten->second)
                continue;
        }
        const bool changed =
            change.add ? mAnimatables.insert(change.object).second : mAnimatables.erase(change.object) != 0;
        if (changed)
            touched.push_back(change.object);
    }
    mPending.clear();
    mForgottenBefore.clear();
    mQueuedFor.clear();
    mDropped = 0;
    updateWalk(touched);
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
