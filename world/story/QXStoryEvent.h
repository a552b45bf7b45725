#pragma once

#include <string>

#include "core/QXVector3.h"
#include "core/QXWeakRef.h"

class QXStory;
class QXStoryNode;

// One timed action of a cut-scene node: it appears, moves, is knocked back,
// disappears or speaks a caption line. Times and durations are seconds from
// the cut-scene's start; a duration of 0 makes the change at once.
class QXStoryEvent {
public:
    static constexpr int EVENT_APPEAR = 1;
    static constexpr int EVENT_MOVE = 2;
    static constexpr int EVENT_DISPLACE = 3;
    static constexpr int EVENT_DISAPPEAR = 4;
    static constexpr int EVENT_SPEAK = 5;

    QXStoryEvent() = default;
    ~QXStoryEvent();
    QXStoryEvent(const QXStoryEvent&) = delete;
    QXStoryEvent& operator=(const QXStoryEvent&) = delete;

    // Runs the event at once on its node's object inside story. Nothing
    // without a node or a story, for an unknown type, or while the node has
    // no object.
    void start(QXStory* story);

    // The node owns its events; the event only names it, and reads null once
    // the node is gone.
    QXWeakRef<QXStoryNode> node;
    float time = 0.0f;
    float duration = 0.0f;
    int type = 0;
    // x and y on the ground; z above the terrain under them.
    QXVector3 pos;
    float rot = 0.0f;
    float scale = 1.0f;
    std::string playAction;
    std::string nextAction;
    std::string effectUrl;
    bool effectFollow = true;
    float effectDelay = 0.0f;
    float effectDuration = 0.0f;
    std::string text;
    // Caption side: 1 left, 2 right, anything else centre.
    int uipos = 0;

private:
    friend class QXStoryNode;
    // The node whose list holds the event, which is not always the script's
    // `node`: a deleted event leaves that list first, and a second node
    // taking it over takes it from here.
    QXWeakRef<QXStoryNode> mHolder;
};
