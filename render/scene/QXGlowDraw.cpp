#include "render/scene/QXGlowDraw.h"

#include "render/scene/QXEntityDrawState.h"
#include "render/scene/QXMeshPasses.h"

namespace QXGlowDraw {

Describe sDescribe = nullptr;

namespace {

// Made afresh for each record, as for the entity's own draw: the state
// between frames lives in the render chunks and the caches.
template <typename Draw>
void drawRecord(QXObject* entity, QXRenderStateStack* stack, QXGlowRecord* record, Draw draw)
{
    QXEntityDrawState state;
    if (entity && sDescribe && sDescribe(entity, state))
        draw(state, stack, record);
}

}  // namespace

void drawGlow(QXObject* entity, QXRenderStateStack* stack, QXGlowRecord* record)
{
    drawRecord(entity, stack, record, &QXMeshPasses::drawGlowEntity);
}

void drawGhost(QXObject* entity, QXRenderStateStack* stack, QXGlowRecord* record)
{
    drawRecord(entity, stack, record, &QXMeshPasses::drawGhostEntity);
}

}  // namespace QXGlowDraw
