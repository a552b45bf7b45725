/*
 * Turns a display object into the plain description the draw path works from: which kind of shape
 * it is, its counts, buffers, colour and mask. Asking for the buffers also creates them or uploads
 * pending changes, so describing a shape can do GPU work.
 */
#include "world/QXShapeDescriber.h"

#include "display/QXShapeDrawInfo.h"
#include "world/QXShapeFixed.h"
#include "world/QXShapeFixed3D.h"
#include "world/QXShapeImage.h"

bool QXShapeDescriber::describe(QXDisplayObject* object, QXShapeDrawInfo& out)
{
    if (!object || !object->isTypeAs(&QXShape::sType))
        return false;
    auto* shape = static_cast<QXShape*>(object);
    // The most derived family decides the program and the layout.
    if (shape->isTypeAs(&QXShapeImage::sType)) {
        out.kind = QXShapeDrawInfo::SHAPE_IMAGE;
        out.texture = static_cast<QXShapeImage*>(shape)->getTexture();
    } else if (shape->isTypeAs(&QXShapeFixed3D::sType)) {
        out.kind = QXShapeDrawInfo::SHAPE_FIXED_3D;
    } else if (shape->isTypeAs(&QXShapeFixed::sType)) {
        out.kind = QXShapeDrawInfo::SHAPE_FIXED;
    } else if (shape->isTypeAs(&QXShape3D::sType)) {
        out.kind = QXShapeDrawInfo::SHAPE_3D;
    } else {
        out.kind = QXShapeDrawInfo::SHAPE;
    }
    out.vertexCount = static_cast<int>(shape->getVertexCount());
    out.indexCount = static_cast<int>(shape->getIndexCount());
    // Still true, because the object is a shape; buffers, colour, mask and resource keep what the
    // caller put in out.
    if (out.vertexCount == 0 || out.indexCount == 0)
        return true;
    // Either buffer can be null here if it could not be created, even though the result is true.
    out.vertices = shape->getVertexBuffer();
    out.indices = shape->getIndexBuffer();
    out.color = shape->getColor();
    out.mask = shape->getMask();
    out.resource = shape;
    return true;
}
