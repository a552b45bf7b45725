#pragma once

#include "core/QXVector3.h"
#include "core/QXWeakRef.h"

class QXStory;

// One camera keyframe of a cut-scene: where the scene camera stands, what it
// looks at and which way is up, a number of seconds after the start. A new
// keyframe is all zero. A copy holds the view only: it belongs to no story.
struct QXStoryCamera {
    QXStoryCamera() = default;
    QXStoryCamera(const QXStoryCamera& other) : time(other.time), eye(other.eye), center(other.center), up(other.up) {}
    QXStoryCamera& operator=(const QXStoryCamera& other)
    {
        time = other.time;
        eye = other.eye;
        center = other.center;
        up = other.up;
        return *this;
    }
    // Leaves the story that lists it, so that story never deletes it again.
    ~QXStoryCamera();

    float time = 0.0f;
    QXVector3 eye;
    QXVector3 center;
    QXVector3 up;

private:
    friend class QXStory;
    // The story whose list holds the keyframe.
    QXWeakRef<QXStory> mHolder;
};
