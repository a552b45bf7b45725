/*
 * Carries out one due cut-scene event on the object of its node. QXStory's frame step calls start,
 * which picks the node's character, effect or layout, gives captions to the story manager, and
 * sends the rest to the handler for that kind of object. The handlers share the placing, facing,
 * scaling and fading steps, and choose between a gradual change and an immediate one by whether
 * the duration is above zero. Tweens and walks begun here run on after start returns, so an event
 * is started once and not stepped again.
 */
#include "world/story/QXStoryEvent.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "character/QXRole.h"
#include "core/QXTween.h"
#include "core/QXTweenProp.h"
#include "core/QXUtils.h"
#include "core/ScriptNumber.h"
#include "ui/QXLayout.h"
#include "world/story/QXStory.h"
#include "world/story/QXStoryManager.h"
#include "world/story/QXStoryNode.h"
#include "world/story/QXStoryRecords.h"

namespace {

using Targets = std::initializer_list<std::pair<const char*, float>>;

// Linear tweens of the named properties of target over seconds.
void tweenTo(QXObject* target, Targets targets, float seconds)
{
    QXTweenProp props;
    for (const auto& entry : targets)
        props.push(entry.first, entry.second, QXTween::TYPE_LINEAR, nullptr);
    QXTween::fromPool()->start(target, &props, seconds);
}

// What the event does to the object of any node kind.
class Steps {
public:
    // Holds references only, so it must not outlive the handler call that builds it. The height is
    // the ground height under the event's point.
    Steps(const QXStoryEvent& event, QXDisplayObject& object, float height)
        : mEvent(event), mObject(object), mHeight(height)
    {
    }

    // The event's z counts from the ground: pos.z 2 over ground at height 5 puts the object at z
    // 7.
    void place3D(QXObj3D& object) const { object.setPosition(mEvent.pos.x, mEvent.pos.y, mEvent.pos.z + mHeight); }
    void face() const { mObject.setRotationZ(mEvent.rot); }
    void size3D(QXObj3D& object) const { object.setScale(mEvent.scale, mEvent.scale, mEvent.scale); }
    void place2D() const
    {
        mObject.setPositionX(mEvent.pos.x);
        mObject.setPositionY(mEvent.pos.y);
    }
    void fadeIn() const
    {
        // With a duration of zero the object is opaque at once and no tween is made.
        if (mEvent.duration == 0.0f) {
            mObject.setAlpha(1.0f);
            return;
        }
        mObject.setAlpha(0.0f);
        tweenTo(&mObject, {{"alpha", 1.0f}}, mEvent.duration);
    }
    void fadeOut() const { tweenTo(&mObject, {{"alpha", 0.0f}}, mEvent.duration); }
    void hide() const { mObject.setAlpha(0.0f); }
    // Faces the event's point from where the object stands before it moves.
    void turnToward() const
    {
        // Must run before the object is placed at the event's point: afterwards both differences
        // would be zero and the direction lost.
        const float dx = mEvent.pos.x - mObject.getPositionX();
        const float dy = mEvent.pos.y - mObject.getPositionY();
        mObject.setRotationZ(static_cast<float>(QXUtils::calcDirection(dx, dy)));
    }
    void glide3D() const
    {
        // The target uses the ground height at the destination only, so the path is a straight
        // line that does not follow the terrain in between.
        tweenTo(&mObject, {{"x", mEvent.pos.x}, {"y", mEvent.pos.y}, {"z", mEvent.pos.z + mHeight}}, mEvent.duration);
    }
    void glide2D() const { tweenTo(&mObject, {{"x", mEvent.pos.x}, {"y", mEvent.pos.y}}, mEvent.duration); }

private:
    const QXStoryEvent& mEvent;
    QXDisplayObject& mObject;
    float mHeight;
};

void act(const QXStoryEvent& event, QXRole& role)
{
    role.setAnimName(event.playAction, event.nextAction, true, true, false, false);
}

// The effect's delay and duration go on as whole numbers.
void playEffect(const QXStoryEvent& event, QXRole& role)
{
    if (event.effectUrl.empty())
        return;
    const auto delay = static_cast<float>(ScriptNumber::to<int>(event.effectDelay));
    const auto duration = static_cast<float>(ScriptNumber::to<int>(event.effectDuration));
    role.setEffectSystem(event.effectUrl, event.effectFollow, nullptr, nullptr, delay, duration, nullptr, nullptr, -1,
                         1);
}

// Keeps two heights apart: the position's z includes the ground, while sceneZ is the height above
// it. QXStory::advanceNode adds the ground back to sceneZ as the character walks, so storing the
// full z there would count the ground twice.
void onRole(const QXStoryEvent& event, QXRole& role, float height)
{
    const Steps steps(event, role, height);
    const bool timed = event.duration > 0.0f;
    // Calls on the character may end in its deletion, so this reference is checked before the
    // character is used again after a walk or an action starts.
    QXWeakRef<QXRole> alive(&role);
    switch (event.type) {
    case QXStoryEvent::EVENT_APPEAR:
        // Ends any movement still running from an earlier event, which could otherwise carry the
        // character away from the place set below.
        role.stopHitBack();
        role.stopMove("", 0);
        role.stopRotate();
        steps.place3D(role);
        role.sceneZ = event.pos.z;
        steps.face();
        steps.size3D(role);
        steps.fadeIn();
        act(event, role);
        break;
    case QXStoryEvent::EVENT_MOVE:
        if (timed) {
            const float dx = event.pos.x - role.getPositionX();
            const float dy = event.pos.y - role.getPositionY();
            // Speed is chosen so that the walk lasts the event's duration: an offset of 3 and 4 is
            // a distance of 5, which over 2 seconds gives 2.5 per second.
            role.setMoveSpeed(std::sqrt(dx * dx + dy * dy) / event.duration);
            role.startMove(event.pos.x, event.pos.y, event.playAction);
            if (!alive)
                return;
            // Kept for the end of the walk, when QXStory::advanceNode passes it to stopMove.
            role.nextAnimName = event.nextAction;
            // sceneZ is tweened rather than z, because each walking step writes z again from
            // sceneZ and the ground below.
            tweenTo(&role, {{"sceneZ", event.pos.z}}, event.duration);
            steps.size3D(role);
        } else {
            steps.turnToward();
            steps.place3D(role);
            role.sceneZ = event.pos.z;
            act(event, role);
            if (!alive)
                return;
            steps.size3D(role);
        }
        break;
    case QXStoryEvent::EVENT_DISPLACE:
        if (timed) {
            role.startHitBack(event.pos.x, event.pos.y, event.duration, 0.0f, 0.0f, 0.0f, 1.0f);
            tweenTo(&role, {{"sceneZ", event.pos.z}}, event.duration);
        } else {
            steps.place3D(role);
            role.sceneZ = event.pos.z;
        }
        // A displacement takes its facing from the event, not from the direction of travel.
        steps.face();
        steps.size3D(role);
        act(event, role);
        break;
    case QXStoryEvent::EVENT_DISAPPEAR:
        if (timed) {
            // A timed disappearance first moves the character to the event's point and fades it
            // there; an untimed one hides it where it stands.
            steps.place3D(role);
            role.sceneZ = event.pos.z;
            steps.face();
            steps.size3D(role);
            act(event, role);
            if (!alive)
                return;
            steps.fadeOut();
        } else {
            // Only the alpha changes, so the object stays in place. Moving or displacing it later
            // does not show it again; an appear event does.
            steps.hide();
        }
        break;
    default:
        return;
    }
    // Reached by all four handled types, so a disappearing character can still play an effect.
    if (alive)
        playEffect(event, role);
}

// Effects have no sceneZ and are not put back on the ground each frame, so the ground height goes
// straight into their z.
void onEffect(const QXStoryEvent& event, QXEffectSystem& effect, float height)
{
    const Steps steps(event, effect, height);
    const bool timed = event.duration > 0.0f;
    switch (event.type) {
    case QXStoryEvent::EVENT_APPEAR:
        steps.place3D(effect);
        steps.face();
        steps.size3D(effect);
        steps.fadeIn();
        // Only an appearance restarts the effect; the other types leave its playback as it is.
        effect.replay();
        break;
    case QXStoryEvent::EVENT_MOVE:
        steps.turnToward();
        if (timed)
            steps.glide3D();
        else
            steps.place3D(effect);
        steps.size3D(effect);
        break;
    case QXStoryEvent::EVENT_DISPLACE:
        if (timed)
            steps.glide3D();
        else
            steps.place3D(effect);
        steps.face();
        steps.size3D(effect);
        break;
    case QXStoryEvent::EVENT_DISAPPEAR:
        if (timed) {
            steps.place3D(effect);
            steps.face();
            steps.size3D(effect);
            steps.fadeOut();
        } else {
            steps.hide();
        }
        break;
    default:
        break;
    }
}

void onLayout(const QXStoryEvent& event, QXLayout& layout)
{
    // Layouts use only the flat steps, which ignore the height, hence zero.
    const Steps steps(event, layout, 0.0f);
    const bool timed = event.duration > 0.0f;
    switch (event.type) {
    case QXStoryEvent::EVENT_APPEAR:
        steps.place2D();
        steps.fadeIn();
        break;
    case QXStoryEvent::EVENT_MOVE:
    case QXStoryEvent::EVENT_DISPLACE:
        if (timed)
            steps.glide2D();
        else
            steps.place2D();
        break;
    case QXStoryEvent::EVENT_DISAPPEAR:
        if (timed) {
            steps.place2D();
            steps.fadeOut();
        } else {
            steps.hide();
        }
        break;
    default:
        break;
    }
}

}  // namespace

// Leaves the holding node before the destruction is announced, so listeners are told once the node
// has been asked to let go.
QXStoryEvent::~QXStoryEvent()
{
    if (QXStoryNode* holder = mHolder.untilFreed())
        holder->letGoEvent(this);
    QXStoryRecords::destroyed().notify(this, "QXStoryEvent");
}

void QXStoryEvent::start(QXStory* story)
{
    QXStoryNode* owner = node.get();
    if (!owner || !story)
        return;
    // The node's type allows at most one of these three to be set. If that object is gone the
    // event does nothing, captions included.
    QXRole* role = owner->type == QXStoryNode::NODE_ROLE ? owner->role.get() : nullptr;
    QXEffectSystem* effect = owner->type == QXStoryNode::NODE_EFFECT ? owner->effect.get() : nullptr;
    QXLayout* layout = owner->type == QXStoryNode::NODE_UI ? owner->ui.get() : nullptr;
    if (!role && !effect && !layout)
        return;
    // Captions work for every kind of node and need no placing, so they are handled before the
    // split. Without a root in the manager the caption is dropped.
    if (type == EVENT_SPEAK) {
        QXStoryManager* manager = QXStoryManager::instance();
        if (manager->hasRoot())
            manager->speech(*this, *owner);
        return;
    }
    // Measured under the event's point, not under the object's present position; it is 0 when the
    // story has no scene.
    const float height = story->groundHeight(pos.x, pos.y);
    if (role)
        onRole(*this, *role, height);
    else if (effect)
        onEffect(*this, *effect, height);
    else
        onLayout(*this, *layout);
}
