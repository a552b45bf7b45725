#pragma once

#include <vector>

#include "core/QXMatrix3D.h"
#include "core/QXWeakRef.h"

class QXObject;
class QXRenderStateStack;

// A glowing entity queued by the 3D passes for the map layer to draw once
// more after its tree. A record can wait frames for a map layer to draw it
// (an entity drawn after the map layer, a frame without one), so the entity
// is held weakly and a deleted one is skipped.
struct QXGlowRecord {
    QXWeakRef<QXObject> entity;
    QXMatrix3D matrix;
    float alpha = 1.0f;

    // The glow list, emptied once per frame by the map layer.
    static std::vector<QXGlowRecord>& list();

    // The model code's draws of a record: drawGhostEntity when
    // QXRenderer::sSimpleGlow is set, else drawGlowEntity. The map layer
    // skips the records while none is installed.
    using EntityDraw = void (*)(QXObject* entity, QXRenderStateStack* stack, QXGlowRecord* record);
    static EntityDraw drawGlowEntity;
    static EntityDraw drawGhostEntity;
};
