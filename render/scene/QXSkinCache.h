#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/QXWeakRef.h"

class QXObject;

// A chunk's skin arrays for the (skeleton, frame) pairs it was drawn with
// most recently, shared by every entity that shows the chunk at one of them.
// What it holds does not depend on how many frames a skeleton has: a chunk
// keeps at most kFrameSlots arrays, and the least recently used one is
// refilled for a pair it does not hold (a skeleton of 262,144 frames once
// made every drawn chunk keep a slot per frame, 6 MB a chunk before any
// array was filled).
//
// Skeletons are held weakly: a deleted skeleton's arrays never answer for
// another skeleton made later at the same address, and their slots are the
// first to be taken again. A slot keeps its storage when it is taken for
// another pair, so an array handed out stays valid memory as long as the
// cache lives; it keeps its content until kFrameSlots other pairs have
// been asked for since.
class QXSkinCache {
public:
    // Enough for a draw's current pose and the pose it fades from, and a
    // few entities of a crowd at other frames.
    static constexpr int kFrameSlots = 4;

    // The pair's array; an empty one for a pair the cache did not hold (the
    // caller fills it). Null for a frame outside 0..frameCount-1.
    std::vector<float>* frame(QXObject* skeleton, int frameIndex, int frameCount);
    // Skeletons with arrays, deleted ones not counted.
    int skeletonCount() const;
    // Floats the arrays hold (their storage, kept by slots taken again).
    size_t heldFloats() const;

private:
    struct Slot {
        QXWeakRef<QXObject> skeleton;
        int frame = -1;
        uint64_t lastUse = 0;
        std::vector<float> rows;
    };

    std::array<Slot, kFrameSlots> mSlots;
    uint64_t mUses = 0;
};
