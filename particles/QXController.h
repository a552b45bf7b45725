#pragma once

#include "core/QXSubscribers.h"

// Head of every keyframe record: the key's place on its affector's time line
// (0 to 1). Records are owned by the affector that lists them, or by the
// script that made them until one does; the virtual destructor lets either
// delete a record of any kind through this head.
struct QXController {
    // Tells the subscribers (the script layer) of every deleted record, so a
    // value that still points at it is cleared.
    virtual ~QXController() { deleteObservers().notify(this); }

    using DeleteObservers = QXSubscribers<QXController*>;
    static DeleteObservers& deleteObservers()
    {
        static DeleteObservers observers;
        return observers;
    }

    float time = 0.0f;
    // Listed by an affector, which owns it; no second affector may list it.
    bool mListed = false;
};
