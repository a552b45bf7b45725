#pragma once

#include "core/QXMatrix3D.h"

class QXDisplayObject;
class QXGrabImage;
class QXImage;
class QXRenderStateStack;

// The 2D draw path: every image is one indexed draw of the static quad (or
// nine-grid) through the device context, placed by the render-state matrix
// followed by the stage's view matrix. Plain images are queued in the context
// instead while its image batching is on (QXContext::queueImage).

// Maps stage pixels to clip space: origin top left, y down, half-pixel
// centres. Rebuilt only when the stage's whole-pixel size changes.
const QXMatrix3D& getViewMatrix2D();

// matrix: the image's world matrix, taken at render time.
void drawImage(QXImage* image, QXRenderStateStack* stack, const QXMatrix3D& matrix);
// Shapes are described by QXShapeDrawInfo::describer; an object it does not
// know, or a kind without a program, is skipped.
void drawShape(QXDisplayObject* shape, QXRenderStateStack* stack, bool asMask);
void setWarpParams(bool strong);
void drawGrabImage(QXGrabImage* image, QXRenderStateStack* stack);
