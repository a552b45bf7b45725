#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/QXWeakRef.h"
#include "model/QXHitMarks.h"

// One named animation of an animation set: a frame range of a skeleton file
// played at 30 frames a second times frameSpeed, forward or reversed, with
// marked frames. The set owns its records and keeps their addresses while
// they are in its map (a rename moves none); whoever else points at one (a
// movable's clock) holds it through QXWeakRef, which reads null once the set
// removed it.
struct QXAnimation : public QXWeakTarget {
    std::string name;
    // Skeleton file name without folder and extension; "null" for none.
    std::string skeletonFile;
    bool reversePlay = false;
    float frameSpeed = 1.0f;
    uint32_t frameStart = 0;
    uint32_t frameEnd = 0;
    // Marks without a tag or with tag 0: the clock raises ENT_HITPOINT there.
    QXHitMarks hitFrames;
    std::vector<int32_t> tagOneFrames;
    // Tag 2: the clock raises ENT_COMBOS around the last of them.
    std::vector<int32_t> comboFrames;
    std::string soundFile;
    // The fourth to seventh ";" pieces of the line, kept as read.
    std::string texts[4];
};
