#include "core/QXTween.h"

#include <cmath>

#include "core/QXScheduler.h"

namespace {

void queueRemoval(QXTween* tween)
{
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->removeAnimatable(tween);
}

}  // namespace

QXTween::QXTween(bool isPooled) : pooled(isPooled) {}

QXTween::~QXTween()
{
    leaveActive();
    leaveFree();
}

void QXTween::detachForDelete()
{
    QXAnimatable::detachForDelete();
    // A dead tween must never be handed out of the pool again.
    leaveActive();
    leaveFree();
}

std::vector<QXTween*>& QXTween::activeList()
{
    // Never destroyed: pooled tweens live for the whole process.
    static auto* list = new std::vector<QXTween*>();
    return *list;
}

std::vector<QXTween*>& QXTween::freeList()
{
    static auto* list = new std::vector<QXTween*>();
    return *list;
}

QXTween::TargetIndex& QXTween::byTarget()
{
    static auto* index = new TargetIndex();
    return *index;
}

namespace {

// Takes list[at] out, moving the last entry into its place, and tells the
// moved tween where it now is.
void takeOut(std::vector<QXTween*>& list, std::size_t at, std::size_t QXTween::*place)
{
    QXTween* last = list.back();
    list[at] = last;
    last->*place = at;
    list.pop_back();
}

}  // namespace

void QXTween::leaveActive()
{
    unindexTarget();
    if (mActiveAt == kNowhere)
        return;
    takeOut(activeList(), mActiveAt, &QXTween::mActiveAt);
    mActiveAt = kNowhere;
}

void QXTween::leaveFree()
{
    if (mFreeAt == kNowhere)
        return;
    takeOut(freeList(), mFreeAt, &QXTween::mFreeAt);
    mFreeAt = kNowhere;
}

void QXTween::indexTarget()
{
    unindexTarget();
    const QXObject* object = target.get();
    if (mActiveAt == kNowhere || !object)
        return;
    std::vector<QXTween*>& tweens = byTarget()[object];
    mIndexedTarget = object;
    mTargetAt = tweens.size();
    tweens.push_back(this);
}

void QXTween::unindexTarget()
{
    if (!mIndexedTarget)
        return;
    auto it = byTarget().find(mIndexedTarget);
    if (it != byTarget().end()) {
        takeOut(it->second, mTargetAt, &QXTween::mTargetAt);
        // The address may be a deleted object's: no key outlives its tweens.
        if (it->second.empty())
            byTarget().erase(it);
    }
    mIndexedTarget = nullptr;
    mTargetAt = kNowhere;
}

void QXTween::drainPool()
{
    std::vector<QXTween*>& idle = freeList();
    std::vector<QXTween*> doomed;
    doomed.swap(idle);
    for (QXTween* tween : doomed) {
        tween->mFreeAt = kNowhere;
        delete tween;
    }
}

QXTween* QXTween::fromPool()
{
    std::vector<QXTween*>& idle = freeList();
    QXTween* tween = nullptr;
    if (!idle.empty()) {
        tween = idle.back();
        idle.pop_back();
        tween->mFreeAt = kNowhere;
    } else {
        tween = new (std::nothrow) QXTween(true);
        if (!tween)
            return nullptr;
    }
    std::vector<QXTween*>& active = activeList();
    tween->mActiveAt = active.size();
    active.push_back(tween);
    // A tween a script started after handing it back runs on: disposeTween
    // of its target must still find it.
    tween->indexTarget();
    return tween;
}

void QXTween::pushPool()
{
    leaveActive();
    target.reset();
    // Twice in the free list, one tween would be handed to two users and
    // deleted twice when the pool drains.
    if (mFreeAt == kNowhere) {
        std::vector<QXTween*>& idle = freeList();
        mFreeAt = idle.size();
        idle.push_back(this);
    }
}

void QXTween::disposeTween(QXObject* object, void* tag)
{
    auto it = byTarget().find(object);
    if (it == byTarget().end())
        return;
    // Chosen first: each one leaves the index as it goes. Latest started
    // first, as a walk of the active list from its end went.
    std::vector<QXTween*> stopped;
    const std::vector<QXTween*>& tweens = it->second;
    for (std::size_t i = tweens.size(); i-- > 0;) {
        QXTween* tween = tweens[i];
        if (tween->target.get() == object && (!tag || tween->data == tag))
            stopped.push_back(tween);
    }
    for (QXTween* tween : stopped) {
        queueRemoval(tween);
        tween->pushPool();
    }
}

void QXTween::start(QXObject* newTarget, QXTweenProp* newProps, float seconds, const QXFunction& complete,
                    const QXFunction& update, void* tag)
{
    // A time that is not finite would never be reached (NaN compares false
    // with everything) and would make every rate NaN: the tween is over at
    // its first tick instead, as one of no time is.
    const float newDuration = std::isfinite(seconds) ? seconds : 0.0f;
    props.clear();
    if (newTarget && newProps) {
        for (QXTweenProp::Prop& prop : newProps->props()) {
            if (!newTarget->hasTweenProp(&prop))
                continue;
            // An end (or a change per second) that is not finite would be
            // written into the target; a followed prop reads its source.
            if (prop.type != TYPE_TARGET && !std::isfinite(prop.value))
                continue;
            const float current = newTarget->getTweenProp(&prop);
            const float value = prop.value;
            switch (prop.type) {
            case TYPE_LINEAR:
                if (value == current)
                    continue;
                prop.start = current;
                prop.rate = (value - current) / newDuration;
                break;
            case TYPE_SPEEDUP:
                if (value == current)
                    continue;
                prop.start = current;
                prop.rate = (value - current) / (newDuration * newDuration);
                break;
            case TYPE_SPEEDDOWN:
                if (value == current)
                    continue;
                prop.start = current;
                prop.rate = (value - current) / std::sqrt(newDuration);
                break;
            case TYPE_SINE:
                if (value == current)
                    continue;
                prop.start = current;
                prop.rate = value - current;
                break;
            case TYPE_CHANGE:
                if (value == 0.0f)
                    continue;
                prop.start = current;
                break;
            case TYPE_TARGET:
                prop.start = current;
                prop.sourceValue = current;
                break;
            default:
                break;
            }
            props.push_back(prop);
        }
    }

    if (props.empty() && !complete.hasHandle() && !update.hasHandle()) {
        if (pooled)
            pushPool();
        return;
    }

    ++mRun;
    target = newTarget;
    indexTarget();
    duration = newDuration;
    onComplete = complete;
    onUpdate = update;
    data = tag;
    elapsed = 0.0f;
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->addAnimatable(this);
}

float QXTween::followedValue(QXTweenProp::Prop& prop)
{
    if (QXObject* source = prop.source.get()) {
        prop.sourceValue = source->getTweenProp(&prop);
        return prop.sourceValue;
    }
    return prop.source.expired() ? prop.sourceValue : prop.start;
}

void QXTween::stopForLostTarget()
{
    target.reset();
    onComplete.reset();
    onUpdate.reset();
    props.clear();
    queueRemoval(this);
    if (pooled && mActiveAt != kNowhere)
        pushPool();
    else
        unindexTarget();
}

void QXTween::advance(float ms)
{
    if (target.expired()) {
        stopForLostTarget();
        return;
    }
    if (!target)
        return;
    elapsed = static_cast<float>(static_cast<double>(elapsed) + static_cast<double>(ms) / 1000.0);
    const float t = elapsed;
    const float d = duration;

    if (t >= d) {
        // Each set may run code that deletes the target: look again every time.
        for (QXTweenProp::Prop& prop : props) {
            QXObject* object = target.get();
            if (!object)
                break;
            if (!object->hasTweenProp(&prop))
                continue;
            float end = prop.value;
            if (prop.type == TYPE_SINE)
                end = prop.start;
            else if (prop.type == TYPE_CHANGE)
                end = prop.start + prop.value * d;
            else if (prop.type == TYPE_TARGET)
                end = followedValue(prop);
            object->setTweenProp(&prop, end);
        }
        if (target.expired()) {
            stopForLostTarget();
            return;
        }
        // The callback may restart this tween; a restarted run must survive the
        // clean-up of the finished one. The local copy keeps the handle alive
        // should the restart replace onComplete while it runs.
        const unsigned run = mRun;
        const QXFunction complete = onComplete;
        complete.execute(this, "QXTween");
        // Deleted (or collected) by its own callback: its memory waits for the
        // frame loop, but nothing of it is touched any more.
        if (isDying() || run != mRun)
            return;
        target.reset();
        onComplete.reset();
        props.clear();
        queueRemoval(this);
        // disposeTween or pushPool inside the callback already put the tween
        // back in the free list; a second push would hand it out twice.
        if (pooled && mActiveAt != kNowhere)
            pushPool();
        else
            unindexTarget();
        return;
    }

    for (QXTweenProp::Prop& prop : props) {
        QXObject* object = target.get();
        if (!object)
            break;
        if (!object->hasTweenProp(&prop))
            continue;
        float value = 0.0f;
        switch (prop.type) {
        case TYPE_LINEAR:
            value = prop.start + prop.rate * t;
            break;
        case TYPE_SPEEDUP:
            value = prop.start + prop.rate * t * t;
            break;
        case TYPE_SPEEDDOWN:
            value = prop.start + prop.rate * std::sqrt(t);
            break;
        case TYPE_SINE:
            value = prop.start + prop.rate * static_cast<float>(
                                                 std::sin(static_cast<double>(t) * 3.1415927 / static_cast<double>(d)));
            break;
        case TYPE_CHANGE:
            value = prop.start + prop.value * t;
            break;
        case TYPE_TARGET:
            value = prop.start + (followedValue(prop) - prop.start) * t / d;
            break;
        default:
            continue;
        }
        object->setTweenProp(&prop, value);
    }
    if (target.expired()) {
        stopForLostTarget();
        return;
    }
    const QXFunction update = onUpdate;
    update.execute(this, "QXTween");
}
