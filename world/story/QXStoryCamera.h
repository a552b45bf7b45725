#pragma once

#include "core/QXVector3.h"
#include "world/story/QXStoryRecords.h"

// One camera keyframe of a cut-scene: where the scene camera stands, what it
// looks at and which way is up, a number of seconds after the start. A new
// keyframe is all zero.
struct QXStoryCamera {
    QXStoryCamera() = default;
    QXStoryCamera(const QXStoryCamera&) = default;
    QXStoryCamera& operator=(const QXStoryCamera&) = default;
    ~QXStoryCamera() { QXStoryRecords::destroyed().notify(this, "QXStoryCamera"); }

    float time = 0.0f;
    QXVector3 eye;
    QXVector3 center;
    QXVector3 up;
};
