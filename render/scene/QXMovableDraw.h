#pragma once

class QXMovable;
struct QXEntityDrawState;

// The entity-draw state of a movable model: its mesh, animation skeleton,
// shown frame and cross-fade pose, and its render chunks. A bare movable is
// never drawn; the program warm-up reads what its model would need.
namespace QXMovableDraw {

// The entity state of a movable as it stands now.
void describe(QXMovable* movable, QXEntityDrawState& out);

}  // namespace QXMovableDraw
