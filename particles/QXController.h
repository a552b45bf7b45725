#pragma once

// Head of every keyframe record: the key's place on its affector's time line
// (0 to 1). Records are owned by the affector that lists them, or by the
// script that made them until one does; the virtual destructor lets either
// delete a record of any kind through this head.
struct QXController {
    virtual ~QXController() = default;

    float time = 0.0f;
    // Listed by an affector, which owns it; no second affector may list it.
    bool mListed = false;
};
