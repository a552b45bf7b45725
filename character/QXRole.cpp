/*
 * Moves a character through three kinds of motion whose state lives in the members: a walk to a
 * goal, a turn of the heading and a knock-back. The start methods only record the state, and
 * updateMove has to be called with the elapsed seconds to advance it. A knock-back suspends the
 * walk, which resumes afterwards, while turning goes on during both. Arrival does not change the
 * animation by itself: it raises needStopMove, and the caller answers with stopMove.
 */
#include "character/QXRole.h"

#include <cmath>

#include "core/QXScheduler.h"
#include "core/QXTweenProp.h"
#include "core/QXUtils.h"
#include "core/ScriptNumber.h"

QX_DEFINE_TYPE(QXRole, QXAvatarSet)

namespace {

constexpr float kPi = 3.1415927f;
const std::string kSceneZ = "sceneZ";

}  // namespace

void QXRole::setAnimRotationZ(float degrees)
{
    targetRotation = degrees;
    needAnimRotate = true;
}

void QXRole::stopRotate()
{
    // The heading lands on the target whether or not a turn was running.
    needAnimRotate = false;
    setRotationZ(targetRotation);
}

void QXRole::setAnimName(const std::string& animName, const std::string& next, bool playOnce, bool restart,
                         bool holdEnd, bool fromHit)
{
    // A new animation cancels a delayed stop, so a role that sets off again is not put back to
    // idle by the old timer.
    mStopTimer.stop();
    stopAnimName.clear();
    QXAvatarSet::setAnimName(animName, next, playOnce, restart, holdEnd, fromHit);
}

void QXRole::startMove(float x, float y, const std::string& animName)
{
    // A goal that is no finite point would carry the role's position there
    // and keep it there: every later move starts from where it stands.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    // Nothing is changed here, so a walk already under way keeps its goal.
    if (moveSpeed == 0.0f || (x == getPositionX() && y == getPositionY()))
        return;
    const float dx = x - getPositionX();
    const float dy = y - getPositionY();
    const float length = std::sqrt(dx * dx + dy * dy);
    // Differences so small that their squares underflow give a length of 0; the old direction is
    // then kept instead of dividing by zero.
    if (length != 0.0f) {
        dirX = dx / length;
        dirY = dy / length;
    }
    goalX = x;
    goalY = y;
    needMove = true;
    needStopMove = false;
    // The animation change may destroy the role, and the heading below writes to members.
    QXWeakRef<QXRole> alive(this);
    setAnimName(animName, "");
    if (!alive)
        return;
    const float heading = static_cast<float>(QXUtils::calcDirection(dx, dy));
    if (rotateSpeed > 0.0f) {
        targetRotation = heading;
        needAnimRotate = true;
    } else {
        setRotationZ(heading);
        needAnimRotate = false;
    }
}

void QXRole::stopMove(const std::string& animName, int delayMs)
{
    needMove = false;
    needStopMove = false;
    if (animName == getAnimName())
        return;
    mStopTimer.stop();
    if (delayMs < 1) {
        setAnimName(animName, "");
        return;
    }
    // The name is kept only when the timer really started; onStopTimer treats an empty name as
    // nothing to do.
    if (mStopTimer.start(QXFunction::fromMethod(this, &QXRole::onStopTimer), delayMs, 1))
        stopAnimName = animName;
}

void QXRole::onStopTimer(void*)
{
    mStopTimer.stop();
    if (stopAnimName.empty())
        return;
    // A copy is needed: setAnimName takes its argument by reference and clears stopAnimName before
    // using it.
    const std::string name = stopAnimName;
    setAnimName(name, "");
}

// Returns true when a knock-back or walk was advanced, including the step that finishes it.
// Turning alone returns false.
bool QXRole::updateMove(float dt)
{
    if (needAnimRotate)
        calcFrameRotate(dt);
    if (hitBack) {
        calcFrameHitBack(dt);
        return true;
    }
    if (!needMove)
        return false;
    calcMoveGoal(dt);
    return true;
}

void QXRole::calcMoveGoal(float dt)
{
    if (!needMove || moveSpeed == 0.0f)
        return;
    const float px = getPositionX();
    const float py = getPositionY();
    const float nx = px + dirX * dt * moveSpeed;
    const float ny = py + dirY * dt * moveSpeed;
    // The goal is reached once the step lands on it or beyond, which flips the sign of the
    // remaining distance. With y 20, goal 25 and a step of 10, (25 - 30) * (25 - 20) is -25, so
    // the role snaps to 25. X decides only when the role is already level with the goal in y.
    const bool notArrived = goalY != py ? (goalY - ny) * (goalY - py) > 0.0f : (goalX - px) * (goalX - nx) > 0.0f;
    if (notArrived) {
        setPositionX(nx);
        setPositionY(ny);
        return;
    }
    setPositionX(goalX);
    setPositionY(goalY);
    needMove = false;
    needStopMove = true;
}

void QXRole::calcFrameRotate(float dt)
{
    if (!needAnimRotate)
        return;
    const float target = targetRotation;
    const float current = getRotationZ();
    const float step = rotateSpeed * dt;
    // A speed that is not above 0 (or not a number) never reaches the target,
    // nor does a turn toward or from a heading that is no finite number: turn
    // at once, as startMove does. Whole degrees are compared as floats: a
    // heading past the range of an integer has none.
    if (!(rotateSpeed > 0.0f) || !std::isfinite(target) || !std::isfinite(current) ||
        std::trunc(target) == std::trunc(current)) {
        needAnimRotate = false;
        setRotationZ(target);
        return;
    }
    float next = current;
    bool ended = false;
    // The four branches take the shorter way round for headings from 0 to 360. From 350 to 10 the
    // gap is 340, so the heading rises: a step of 12 gives 362, wrapped to 2, and the next step
    // passes 10 and ends there.
    if (target > current && target - current < 180.0f) {
        next = current + step;
        ended = next >= target;
    } else if (current > target && current - target > 180.0f) {
        next = current + step;
        // Arrival is tested only after the wrap, since before it next is above the target without
        // having reached it.
        if (next >= 360.0f) {
            next -= 360.0f;
            ended = next >= target;
        }
    } else if (current > target && current - target < 180.0f) {
        next = current - step;
        ended = next <= target;
    } else {
        // Also taken when the two are exactly 180 apart.
        next = current - step;
        if (next < 0.0f) {
            next += 360.0f;
            ended = next <= target;
        }
    }
    if (ended) {
        needAnimRotate = false;
        setRotationZ(target);
        return;
    }
    setRotationZ(next);
}

bool QXRole::startHitBack(float x, float y, float duration, float height, float rise, float fall, float scale)
{
    // The same for a knock-back: its target, times, height and scale end up
    // in the position and the scale.
    for (float value : {x, y, duration, height, rise, fall, scale})
        if (!std::isfinite(value))
            return false;
    if (!(duration > 0.0f) || rise < 0.0f || fall < 0.0f)
        return false;
    // Has to run before the new values are stored: it restores the scale changed by a running
    // knock-back, so baseScale below is not read from an enlarged role, and it clears hitScale.
    stopHitBack();
    hitTargetX = x;
    hitTargetY = y;
    hitDuration = duration;
    flyHeightMax = height;
    riseTime = rise;
    fallTime = fall;
    hitScale = scale;
    hitStartX = getPositionX();
    hitStartY = getPositionY();
    // Z stands for all three axes, as the scale is later written back uniformly.
    baseScale = getScaleZ();
    hitBack = true;
    hitElapsed = 0.0f;
    return true;
}

// Sets height and scale for u from 0 (ground) to 1 (top). At 0.5 with a maximum of 100 the height
// is about 70.7, while the scale grows linearly: base 1 and hitScale 0.5 give 1.25.
void QXRole::arcAt(float u)
{
    flyHeight = std::sin(u * kPi / 2.0f) * flyHeightMax;
    if (hitScale != 0.0f) {
        const float v = baseScale + hitScale * u;
        setScale(v, v, v);
    }
}

void QXRole::calcFrameHitBack(float dt)
{
    if (!hitBack)
        return;
    // A step that is no finite number of seconds is not gathered: kept, it
    // would hold the knock-back unfinished and the position not a number.
    if (std::isfinite(dt))
        hitElapsed += dt;
    // Capped at 1 so that a long last step ends on the target and not past it.
    const float t = std::min(hitElapsed / hitDuration, 1.0f);
    setPositionX(hitStartX + (hitTargetX - hitStartX) * t);
    setPositionY(hitStartY + (hitTargetY - hitStartY) * t);
    // Rise, hold at the top, then fall with u running backwards: with duration 1 and fall 0.25,
    // 0.875 seconds gives u 0.5. A maximum height of 0 skips the scaling as well.
    if (flyHeightMax != 0.0f) {
        const float e = hitElapsed;
        if (e <= riseTime) {
            arcAt(riseTime > 0.0f ? e / riseTime : 1.0f);
        } else if (e <= hitDuration - fallTime) {
            flyHeight = flyHeightMax;
            if (hitScale != 0.0f) {
                const float v = baseScale + hitScale;
                setScale(v, v, v);
            }
        } else if (e <= hitDuration) {
            arcAt(fallTime > 0.0f ? (hitDuration - e) / fallTime : 0.0f);
        }
    }
    if (hitElapsed > hitDuration)
        stopHitBack();
}

// Leaves the role where the knock-back has carried it; only height and scale return to their
// resting values.
void QXRole::stopHitBack()
{
    if (!hitBack)
        return;
    hitElapsed = 0.0f;
    hitTargetX = 0.0f;
    hitTargetY = 0.0f;
    flyHeight = 0.0f;
    if (hitScale != 0.0f) {
        setScale(baseScale, baseScale, baseScale);
        hitScale = 0.0f;
    }
    hitBack = false;
}

bool QXRole::hasTweenProp(const QXTweenProp::Prop* prop)
{
    if (prop && prop->name == kSceneZ)
        return true;
    return QXAvatarSet::hasTweenProp(prop);
}

float QXRole::getTweenProp(const QXTweenProp::Prop* prop)
{
    if (prop && prop->name == kSceneZ)
        return sceneZ;
    return QXAvatarSet::getTweenProp(prop);
}

void QXRole::setTweenProp(const QXTweenProp::Prop* prop, float value)
{
    // Only "sceneZ" is handled at this level; other properties, and null, go to the base class.
    if (prop && prop->name == kSceneZ) {
        sceneZ = value;
        return;
    }
    QXAvatarSet::setTweenProp(prop, value);
}

void QXRole::dispose()
{
    // Stopped first so that a delayed stop cannot fire on a disposed role.
    mStopTimer.stop();
    QXAvatarSet::dispose();
}
