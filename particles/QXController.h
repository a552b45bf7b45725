#pragma once

#include "core/QXSubscribers.h"
#include "core/QXWeakRef.h"

class QXParticleAffector;

// Head of every keyframe record: the key's place on its affector's time line
// (0 to 1). Records are owned by the affector that lists them, or by the
// script that made them until one does; the virtual destructor lets either
// delete a record of any kind through this head.
struct QXController {
    // Tells the subscribers (the script layer) of every deleted record, so a
    // value that still points at it is cleared.
    QXController() = default;
    // A copy carries the key, not the list the original is in.
    QXController(const QXController& other) : time(other.time) {}
    QXController& operator=(const QXController& other)
    {
        time = other.time;
        return *this;
    }
    // A record deleted while listed leaves its affector first.
    virtual ~QXController();

    using DeleteObservers = QXSubscribers<QXController*>;
    static DeleteObservers& deleteObservers()
    {
        static DeleteObservers observers;
        return observers;
    }

    float time = 0.0f;
    // The affector that lists (and owns) the record, set and cleared by
    // that affector, which clears it before it goes.
    QXWeakRef<QXParticleAffector> mHolder;
};
