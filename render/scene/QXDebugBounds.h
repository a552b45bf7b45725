#pragma once

class QXObj3D;
class QXRenderStateStack;
struct QXBoundBox;

// The debug outlines of 3D objects: one line shape per object, made at its
// first outline draw and kept until the object dispatches OBJ_DISPOSE. Each
// draw rebuilds the shape: the object's own axis box in translucent white,
// then whatever outlines the caller adds, all in the object's space (the
// render state's matrix places them). Main thread only.
namespace QXDebugBounds {

class Shape;

// The object's shape, emptied, with the object's own box outlined (nothing
// for an empty box).
Shape& begin(QXObj3D* object);
// Adds the twelve edges of the box in the colour (red, green, blue, alpha).
void addOutline(Shape& shape, const QXBoundBox& box, const float colour[4]);
// One indexed draw of the shape's lines under the stack's current entry.
void draw(Shape& shape, QXRenderStateStack* stack);

// begin and draw: the outline of the object's own box alone.
void drawObject(QXObj3D* object, QXRenderStateStack* stack);

// Objects whose shape is kept (their object still alive).
int shapeCount();
// Line segments of the object's shape (0 when it has none).
int segmentCount(QXObj3D* object);

}  // namespace QXDebugBounds
