/*
 * Copies a movable's model, its shown pose and the pose it fades from into the draw state, all in
 * one call.
 */
#include "render/scene/QXMovableDraw.h"

#include "model/QXMovable.h"
#include "render/scene/QXEntityDrawState.h"

namespace QXMovableDraw {

void describe(QXMovable* movable, QXEntityDrawState& out)
{
    out.object = movable;
    out.mesh = movable->getMesh();
    out.skeleton = movable->getSkeleton();
    out.frame = movable->shownFrame;
    out.frameReady = movable->chunksBuilt;
    // Without an open blend only this pointer is null: the previous frame and start time below are
    // copied regardless.
    out.prevSkeleton = movable->openBlend ? movable->prevSkeleton.get() : nullptr;
    out.prevFrame = movable->prevFrame;
    out.blendStartTime = movable->blendStart;
    out.renderChunks = movable->renderChunks;
    // A movable without a parent gives false, since a dynamic_cast of null is null.
    out.parentIsEntity = dynamic_cast<QXMovable*>(movable->getParent()) != nullptr;
}

}  // namespace QXMovableDraw
