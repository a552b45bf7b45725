#pragma once

#include <string>
#include <vector>

#include "core/QXVector3.h"
#include "core/QXWeakRef.h"
#include "model/QXObj3D.h"

// What characters need of an effect system: the timed visual effect that an
// avatar plays on itself or in the world, taken from and handed back to the
// effect pool (QXEffectPool). The effect library derives its effect system
// from this class and fills in the operations; characters only set the
// fields below and call them.
//
// Everything an effect points at besides its parent is held weakly: its
// owner (QXObj3D::owner) and the entity it follows may go first.
class QXCharacterEffect : public QXObj3D {
public:
    // Restarts the effect: elapsed 0, unpaused, its particle systems again.
    virtual void replay() {}
    // Ends a looping sound the effect holds.
    virtual void stopSound() {}
    // Flies to the point or the entity over seconds, after the delay.
    virtual void moveToTarget(const QXVector3* point, QXObj3D* target, float seconds) {}

    std::string resUrl;
    // Seconds.
    float delay = 0.0f;
    float duration = 0.0f;
    // Set when a caller chose the duration rather than the effect file.
    bool durationSet = false;
    bool playSound = false;
    // From the effect file: keep the effect's own heading in the world.
    bool retainRotate = false;
    // The entity whose position the effect follows; null when none.
    QXWeakRef<QXObj3D> followTarget;
    // Where the effect's billboard systems draw once more, relative to the
    // effect: the weather tiles its rain around the camera this way.
    std::vector<QXVector3> repeatOffsets;
};
