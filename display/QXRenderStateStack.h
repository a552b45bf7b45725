#pragma once

#include <vector>

#include "display/QXRenderState.h"

class QXDisplayObject;

// One per render target. Entries are allocated once and reused: a frame
// allocates only when the tree got deeper than ever before.
class QXRenderStateStack {
public:
    QXRenderStateStack() : entries(1) {}

    // The state for drawing child on top of the current one; also hands the
    // clip to the device as the scissor.
    void push(QXDisplayObject* child);
    void pop()
    {
        if (depth > 0)
            --depth;
    }
    QXRenderState& current() { return entries[static_cast<std::size_t>(depth)]; }
    const QXRenderState& current() const { return entries[static_cast<std::size_t>(depth)]; }
    // Start of a frame or render-texture pass; entries stay allocated.
    void reset()
    {
        depth = 0;
        drawCalls = 0;
        triangles = 0;
    }

    std::vector<QXRenderState> entries;
    int depth = 0;
    int drawCalls = 0;
    int triangles = 0;
};
