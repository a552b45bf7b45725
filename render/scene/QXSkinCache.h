#pragma once

#include <vector>

#include "core/QXWeakRef.h"

class QXObject;

// A chunk's skin arrays by skeleton and frame, built once and shared by every
// entity that shows the chunk with that skeleton. Skeletons are held weakly:
// the entries of a deleted skeleton are dropped at the next look-up and never
// answer for another skeleton made later at the same address.
class QXSkinCache {
public:
    // The frame's array of the skeleton, made empty on first need (the caller
    // fills an empty one); null for a frame outside 0..frameCount-1.
    std::vector<float>* frame(QXObject* skeleton, int frameIndex, int frameCount);
    // Skeletons with entries, deleted ones not counted.
    int skeletonCount();

private:
    struct Entry {
        QXWeakRef<QXObject> skeleton;
        std::vector<std::vector<float>> frames;
    };
    void dropDeleted();

    std::vector<Entry> mEntries;
};
