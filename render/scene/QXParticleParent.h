#pragma once

#include "render/scene/QXEntityDrawState.h"

// A particle system as the display parent of the models its particles move:
// the models draw with its blend, warp, wrap and texture. The systems live
// above the models' library and the models cannot see them, so a model asks
// its parent for this face when it describes its draw.
class QXParticleParent {
public:
    virtual void describeParticleParent(QXParticleParentSwitches& out) const = 0;

protected:
    ~QXParticleParent() = default;
};
