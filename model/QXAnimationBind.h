#pragma once

#include <string>

#include "core/QXObject.h"
#include "core/QXVector3.h"
#include "core/QXWeakRef.h"

// A named bind record of an animation set: a bone with a position and a
// rotation.
struct QXAnimationBind {
    std::string getName() const { return name; }
    std::string getBone() const { return bone; }
    QXVector3& getPosition() { return position; }
    QXVector3& getRotation() { return rotation; }

    std::string name;
    std::string bone;
    QXVector3 position;
    QXVector3 rotation;
    // The set that holds the record; values handed out of it live as long.
    QXWeakRef<QXObject> owner;
};
