#pragma once

#include <vector>

#include "core/QXMatrix3D.h"
#include "core/QXWeakRef.h"

class QXObject;
class QXRenderStateStack;

// A glowing entity queued by the 3D passes for the map layer to draw once
// more after its tree. The stage empties the list as each frame's tree walk
// starts, so a record never outlives its frame; the entity is held weakly
// all the same, and a deleted one is skipped.
struct QXGlowRecord {
    QXWeakRef<QXObject> entity;
    QXMatrix3D matrix;
    float alpha = 1.0f;

    // The glow list, emptied by the map layer after it drew it and by the
    // stage at the start of each frame.
    static std::vector<QXGlowRecord>& list();

    // The model code's draws of a record: drawGhostEntity when
    // QXRenderer::sSimpleGlow is set, else drawGlowEntity. The map layer
    // skips the records while none is installed.
    using EntityDraw = void (*)(QXObject* entity, QXRenderStateStack* stack, QXGlowRecord* record);
    static EntityDraw drawGlowEntity;
    static EntityDraw drawGhostEntity;
};
