#pragma once

#include <vector>

#include "core/QXMatrix3D.h"

class QXObject;
class QXRenderStateStack;

// A glowing entity queued by the 3D passes for the map layer to draw once
// more after its tree.
struct QXGlowRecord {
    QXObject* entity = nullptr;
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
