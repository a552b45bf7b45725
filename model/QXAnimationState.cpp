#include "model/QXAnimationState.h"

#include <cmath>

#include "core/QXObjEvent.h"
#include "core/QXWeakRef.h"
#include "model/QXAnimation.h"
#include "model/QXAnimationSet.h"
#include "model/QXMovable.h"

namespace {

// More frames than any range holds: a larger step wraps to the same place.
constexpr double kMaxStep = 4294967296.0;

}  // namespace

bool QXAnimationState::play(const std::string& animName, bool playOnce, bool restart, bool holdEnd, bool fromHit)
{
    if (!restart && !finished && animName == name)
        return false;
    name = animName;
    once = playOnce;
    toEnd = holdEnd;
    fromHitFrame = fromHit;
    finished = false;
    anim = nullptr;
    return true;
}

QXAnimation* QXAnimationState::resolve(QXMovable* movable, QXAnimationSet* animSet)
{
    if (QXAnimation* playing = anim.get())
        return playing;
    if (!movable || !animSet)
        return nullptr;
    QXAnimation* found = animSet->getAnim(name);
    if (!found)
        return nullptr;
    anim.reset(found);
    const bool hasHits = !found->hitFrames.empty();
    if (found->reversePlay) {
        if (toEnd)
            frame = found->frameStart;
        else if (fromHitFrame && hasHits)
            frame = static_cast<uint32_t>(found->hitFrames.back());
        else
            frame = found->frameEnd;
    } else {
        if (toEnd)
            frame = found->frameEnd;
        else if (fromHitFrame && hasHits)
            frame = static_cast<uint32_t>(found->hitFrames.front());
        else
            frame = found->frameStart;
    }
    accumulator = 0.0f;
    speed = found->frameSpeed;
    finished = false;
    return found;
}

void QXAnimationState::rewind(QXMovable* movable)
{
    frame = anim ? (anim->reversePlay ? anim->frameEnd : anim->frameStart) : 0;
    accumulator = 0.0f;
    speed = anim ? anim->frameSpeed : 1.0f;
    finished = false;
    paused = false;
    if (movable)
        movable->setFrameID(static_cast<int>(frame));
}

void QXAnimationState::clear()
{
    *this = QXAnimationState();
}

bool QXAnimationState::advance(QXMovable* movable, float seconds, float playSpeed)
{
    QXAnimation* current = anim.get();
    if (!movable || !movable->isVisible() || !current)
        return false;
    // What a speed that is not a number or infinite would gather is not
    // kept: stored, it would stay in the accumulator (NaN for good, infinity
    // turning NaN at the next frame of 0 ms) after a valid speed follows. A
    // negative speed holds the frame without banking frames that a valid
    // speed would first have to pay back, and a huge one steps no further
    // than the frame numbers reach.
    const float gained = speed * playSpeed * 30.0f * seconds;
    if (std::isfinite(gained))
        accumulator += gained;
    if (!(accumulator > 0.0f))
        accumulator = 0.0f;
    else if (accumulator > static_cast<float>(kMaxStep))
        accumulator = static_cast<float>(kMaxStep);
    if (accumulator < 1.0f)
        return false;
    if (name == "null" || toEnd || finished || paused) {
        movable->setFrameID(static_cast<int>(frame));
        accumulator = 0.0f;
        return true;
    }

    const int64_t n = static_cast<int64_t>(std::floor(static_cast<double>(accumulator)));
    const int64_t start = current->frameStart;
    // A range that ends before it starts holds its first frame only.
    const int64_t end = current->frameEnd >= current->frameStart ? static_cast<int64_t>(current->frameEnd) : start;
    const int64_t span = end - start + 1;
    int64_t f = frame;

    const QXHitMarks& hits = current->hitFrames;
    const std::vector<int32_t>& combos = current->comboFrames;
    const bool reverse = current->reversePlay;
    bool hit = false;
    bool combo = false;
    bool ended = false;
    bool finishedNow = false;

    // Marks are frame numbers compared unsigned, as the frames are.
    auto mark = [](int32_t value) { return static_cast<int64_t>(static_cast<uint32_t>(value)); };
    if (!reverse) {
        hit = hits.anyIn(f + 1, f + n);
        combo = !combos.empty() && f < mark(combos.back()) && f + n >= mark(combos.back());
        if (f < end && f + n >= end) {
            ended = true;
            if (once) {
                f = end;
                accumulator = 0.0f;
                finished = finishedNow = true;
            }
        }
        if (!finishedNow) {
            f += n;
            if (f > end)
                f = start + (f - start) % span;
        }
        if (f < start) {
            f = start;
            accumulator = 0.0f;
        } else if (!finishedNow) {
            accumulator -= static_cast<float>(n);
        }
    } else {
        hit = hits.anyIn(f - n, f - 1);
        combo = !combos.empty() && f > mark(combos.front()) && f - n <= mark(combos.front());
        // Signed frame numbers: a reverse step that crosses below frame 0
        // still raises the frame-end events it passed and ends a play-once
        // animation at its start. Unsigned, the difference would wrap to a
        // huge frame and the animation would jump to its end with no event.
        if (f > start && f - n <= start) {
            ended = true;
            if (once) {
                f = start;
                accumulator = 0.0f;
                finished = finishedNow = true;
            }
        }
        bool wrappedBelowZero = false;
        if (!finishedNow) {
            f -= n;
            // A step below frame 0 lands on the last frame (it wrapped the
            // unsigned frame number); one below the start of the range wraps
            // round it.
            if (f < 0)
                wrappedBelowZero = true;
            else if (f < start)
                f = end - (start - f - 1) % span;
        }
        if (wrappedBelowZero || f > end) {
            f = end;
            accumulator = 0.0f;
        } else if (!finishedNow) {
            accumulator -= static_cast<float>(n);
        }
    }
    frame = static_cast<uint32_t>(f);

    // Listeners may delete the movable, and this state with it.
    QXWeakRef<QXMovable> alive(movable);
    movable->setFrameID(static_cast<int>(frame));
    if (hit && alive) {
        QXEvent event(movable, QXObjEvent::ENT_HITPOINT);
        movable->dispatch(&event);
    }
    if (ended && alive) {
        movable->playNextAnim();
        if (alive) {
            QXEvent event(movable, QXObjEvent::ENT_FRAMEEND);
            movable->dispatch(&event);
        }
    }
    if (combo && alive) {
        QXEvent event(movable, QXObjEvent::ENT_COMBOS);
        movable->dispatch(&event);
    }
    return true;
}
