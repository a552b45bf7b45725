#pragma once

class QXMovable;
class QXRenderStateStack;
struct QXEntityDrawState;

// Draws a movable model through the entity draw: its mesh, animation
// skeleton, shown frame and cross-fade pose, its render chunks and tint. The
// render-scene module installs it as the movables' draw.
namespace QXMovableDraw {

// The entity state of a movable as it stands now.
void describe(QXMovable* movable, QXEntityDrawState& out);
void draw(QXMovable* movable, QXRenderStateStack* stack);

}  // namespace QXMovableDraw
