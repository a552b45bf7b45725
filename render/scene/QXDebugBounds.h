#pragma once

class QXObj3D;
class QXObject;
class QXRenderStateStack;
struct QXBoundBox;

// The debug outlines of 3D objects: one line shape per object, made at its
// first outline draw and kept until the object dispatches OBJ_DISPOSE. Each
// draw rebuilds the shape: the object's own axis box in translucent white,
// then whatever outlines the caller adds, all in the object's space (the
// render state's matrix places them). Outlines that are the same for every
// object drawn from one source (a mesh's records without a bone) go in a
// shape of the source's, built once and drawn with each object's.
//
// A shape keeps only its device buffers: the lines are built in memory for
// the upload and let go after it. Main thread only.
namespace QXDebugBounds {

// One draw's lines are indexed in 16 bits: 65,535 vertices at four a
// segment and twelve segments an outline. An object's own box and the
// outlines drawn with it hold to this together.
constexpr int kVerticesPerOutline = 48;
constexpr int kMaxOutlines = 65535 / kVerticesPerOutline;

class Shape;

// The object's shape, emptied, with the object's own box outlined (nothing
// for an empty box).
Shape& begin(QXObj3D* object);
// The shape shared by the objects drawn from source (version: a count of
// what it is built from, so a source that changes is outlined again). Made
// empty on first use and whenever the version differs, and then fresh is
// set: the caller adds its outlines, and they stay until the source goes.
Shape& shared(QXObject* source, int version, bool* fresh);
// Adds the twelve edges of the box in the colour (red, green, blue, alpha);
// false, adding nothing, once the shape holds kMaxOutlines outlines.
bool addOutline(Shape& shape, const QXBoundBox& box, const float colour[4]);
// Outlines added to the shape since it was emptied.
int outlineCount(const Shape& shape);
// Sends the lines added since the shape was emptied to the device (once),
// then draws the shape's lines, and those of `with` when given, each as one
// indexed draw under the stack's current entry.
void draw(Shape& shape, QXRenderStateStack* stack, Shape* with = nullptr);

// begin and draw: the outline of the object's own box alone.
void drawObject(QXObj3D* object, QXRenderStateStack* stack);

// Objects whose shape is kept (their object still alive).
int shapeCount();
// Line segments drawn for the object at its last outline draw, its shape's
// and those drawn with it (0 when it has no shape).
int segmentCount(QXObj3D* object);
// Sources whose shared shape is kept (their source still alive).
int sharedCount();

}  // namespace QXDebugBounds
