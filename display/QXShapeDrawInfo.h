#pragma once

#include "core/QXColor.h"

class QXDisplayObject;
class QXIndexBuffer;
class QXObject;
class QXTexture;
class QXVertexBuffer;

// What drawShape needs of a shape. The shape classes belong to the world
// code, which installs the describer (drawShape draws nothing without one).
struct QXShapeDrawInfo {
    enum Kind { UNKNOWN, SHAPE, SHAPE_3D, SHAPE_FIXED, SHAPE_FIXED_3D, SHAPE_IMAGE };

    int kind = UNKNOWN;
    QXVertexBuffer* vertices = nullptr;
    QXIndexBuffer* indices = nullptr;
    int vertexCount = 0;
    int indexCount = 0;
    QXColor color;
    QXDisplayObject* mask = nullptr;
    // The shape image's texture; null draws the "tex_white" texture.
    QXTexture* texture = nullptr;
    // What the GPU manager tracks for the shape's buffers.
    QXObject* resource = nullptr;

    // False when the object is not a shape.
    using Describer = bool (*)(QXDisplayObject* shape, QXShapeDrawInfo& out);
    static Describer describer;
};
