#pragma once

#include <string>

#include "core/QXVector3.h"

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
};
