#pragma once

#include <string>

class QXParticleSystem;
struct QXMatrix3D;

// What a particle system reads of the display parent that plays it (an
// effect system): its start delay and clock, the rate its time runs at, the
// bone the system follows, and whether it outlines its members. Under any
// other parent a system has no delay, runs at rate 1, follows no bone and
// shows its bounds by its own flag alone.
class QXParticleHost {
public:
    // Seconds; the systems wait while hostDelay() > 0 and > hostElapsed().
    virtual float hostDelay() const = 0;
    virtual float hostElapsed() const = 0;
    // The factor on the frame's time (the effect's scale and its owner's
    // play speed).
    virtual float hostTimeScale() const = 0;
    // The matrix of the bone a member follows: boneName when not empty, else
    // the host's own bone; null when there is none to follow. Shared: valid
    // until the next call.
    virtual const QXMatrix3D* hostBoneMatrix(const std::string& boneName) = 0;
    // The members draw their debug outlines while the renderer shows bounds.
    virtual bool hostShowsBounds() const = 0;
    // The host that lists a system (its holder) hears when the system takes
    // another name, so that it finds its systems by name without a walk.
    virtual void hostSystemRenamed(QXParticleSystem* system) {}

protected:
    ~QXParticleHost() = default;
};
