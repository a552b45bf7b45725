#pragma once

#include "core/QXSubscribers.h"

// The off-screen map passes (shadow and reflection maps) that must be drawn
// before a grab image captures the frame. Each map joins the list while it
// is active and leaves it when it goes.
class QXMapPasses {
public:
    static QXSubscribers<>& passes();
    // Draws every active map pass, in the order they joined.
    static void renderAll() { passes().notify(); }
};
