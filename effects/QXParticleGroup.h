#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/QXAxisBox.h"
#include "core/QXMatrix3D.h"
#include "core/QXRankedList.h"
#include "core/QXVector3.h"
#include "core/QXWeakRef.h"

class QXParticleSystem;

// A named set of an effect's particle systems sharing one transform. The
// effect owns the group; the members belong to the effect, which takes a
// system out of its group when it leaves the effect or is deleted.
class QXParticleGroup {
public:
    // Rebuilds the transform: scale (when not 1, 1, 1 and without a 0), the
    // turns about X, Y and Z (each when not 0), then the move (when not 0).
    // An identity result is dropped unless keepIdentity is set.
    void updateMatrix(bool keepIdentity);
    // The transform its members follow; null when the group has none.
    const QXMatrix3D* getMatrix() const { return matrix.get(); }
    bool hasMember(const QXParticleSystem* system) const { return systems.contains(system); }
    // Drops systems still to be measured that are gone or left the group.
    void prune();

    std::string name;
    QXRankedList<QXParticleSystem> systems;
    bool visible = true;
    QXVector3 offset{0.0f, 0.0f, 0.0f};
    QXVector3 rotate{0.0f, 0.0f, 0.0f};
    QXVector3 scale{1.0f, 1.0f, 1.0f};
    std::unique_ptr<QXMatrix3D> matrix;
    // Members still to be measured by a scene effect's culling. A member
    // that leaves is dropped here by the next culling, not searched for.
    std::vector<QXWeakRef<QXParticleSystem>> pending;
    QXAxisBox bounds;
};
