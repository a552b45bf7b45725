#pragma once

#include <string>

#include "character/QXAvatarSet.h"
#include "character/QXCallTimer.h"

// The moving character: walks in a straight line to a goal on the ground
// plane, turns its heading toward the way it goes at a limited speed, can
// be knocked back along a path with a jump arc, and switches to a chosen
// animation when it stops, optionally after a delay. The caller drives the
// motion with updateMove (seconds); only the animation clock joins the
// scheduler.
class QXRole : public QXAvatarSet {
    QX_DECLARE_TYPE(QXRole)
public:
    QXRole() = default;
    ~QXRole() override = default;

    float getMoveSpeed() const { return moveSpeed; }
    void setMoveSpeed(float speed) { moveSpeed = speed; }
    bool isNeedMove() const { return needMove; }
    bool isNeedStopMove() const { return needStopMove; }
    void setAnimRotateSpeed(float speed) { rotateSpeed = speed; }
    bool isNeedAnimRotate() const { return needAnimRotate; }
    void setAnimRotationZ(float degrees);
    void stopRotate();
    bool isHitBack() const { return hitBack; }
    float getFlyHeight() const { return flyHeight; }

    void startMove(float x, float y, const std::string& animName = ANIM_RUN);
    void stopMove(const std::string& animName = ANIM_IDLE, int delayMs = 0);
    virtual bool updateMove(float dt);
    void calcMoveGoal(float dt);
    void calcFrameRotate(float dt);
    void calcFrameHitBack(float dt);
    // A duration of 0 or less is refused (false), as are negative rise or
    // fall times; a rise or fall of 0 jumps straight to or from the top.
    bool startHitBack(float x, float y, float duration, float flyHeight, float riseTime, float fallTime,
                      float scale = 0.0f);
    void stopHitBack();

    void setAnimName(const std::string& animName, const std::string& next, bool playOnce = false, bool restart = false,
                     bool holdEnd = false, bool fromHit = false) override;
    bool hasTweenProp(const QXTweenProp::Prop* prop) override;
    float getTweenProp(const QXTweenProp::Prop* prop) override;
    void setTweenProp(const QXTweenProp::Prop* prop, float value) override;
    void dispose() override;
    float getShadowDrop() const override { return flyHeight; }

    float goalX = 0.0f;
    float goalY = 0.0f;
    float dirX = 0.0f;
    float dirY = 0.0f;
    float moveSpeed = 200.0f;
    bool needMove = false;
    bool needStopMove = false;
    float targetRotation = 0.0f;
    float rotateSpeed = 720.0f;
    bool needAnimRotate = false;
    std::string stopAnimName;
    bool hitBack = false;
    float hitTargetX = 0.0f;
    float hitTargetY = 0.0f;
    float hitElapsed = 0.0f;
    float hitDuration = 0.0f;
    float flyHeightMax = 0.0f;
    float riseTime = 0.0f;
    float fallTime = 0.0f;
    float hitScale = 0.0f;
    float flyHeight = 0.0f;
    float hitStartX = 0.0f;
    float hitStartY = 0.0f;
    float sceneZ = 0.0f;
    float baseScale = 1.0f;

protected:
    QXCallTimer& stopTimer() { return mStopTimer; }

private:
    void onStopTimer(void*);
    void arcAt(float u);

    QXCallTimer mStopTimer;
};
