#pragma once

#include "core/QXSubscribers.h"

// Keyframes, nodes and events are records outside the engine object
// hierarchy, deleted by the story or node that owns them. Their destruction
// is announced here with the record's address and class name, so the script
// layer clears values that still point at one.
class QXStoryRecords {
public:
    using Observers = QXSubscribers<void*, const char*>;
    static Observers& destroyed();
};
