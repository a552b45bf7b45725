#pragma once

#include <cstdint>
#include <string>

#include "model/QXAnimation.h"

class QXAnimationSet;
class QXMovable;

// The animation clock of a movable: turns elapsed time into whole frames at
// 30 a second times the animation's speed times the movable's play speed,
// wraps or stops at the end of the range, and raises the hit, combo and end
// events. Wrapping is done with modulo arithmetic on 64-bit values, so no
// step size or range (even one a script made empty) can make it loop.
class QXAnimationState {
public:
    // Starts name unless it is already playing and neither restart is asked
    // for nor has it finished; false when nothing changed. The animation is
    // looked up again by resolve; paused stays as it was.
    bool play(const std::string& animName, bool playOnce, bool restart, bool holdEnd, bool fromHit);
    // The animation of name in the set, choosing the start frame when it is
    // first found; null when there is none.
    QXAnimation* resolve(QXMovable* movable, QXAnimationSet* animSet);
    // Back to the first frame in playing direction; shows it on the movable.
    void rewind(QXMovable* movable);
    // One clock step; true when the movable was shown a frame. The movable
    // may be deleted by a listener of the events raised here: nothing of
    // either is touched after that.
    bool advance(QXMovable* movable, float seconds, float playSpeed);
    // Back to the initial values.
    void clear();

    // Looked up by name in the set; the set may remove it while it plays.
    QXWeakRef<QXAnimation> anim;
    std::string name;
    uint32_t frame = 0;
    float accumulator = 0.0f;
    float speed = 1.0f;
    bool once = false;
    bool finished = false;
    bool toEnd = false;
    bool fromHitFrame = false;
    bool paused = false;
};
