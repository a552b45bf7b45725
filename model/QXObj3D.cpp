/*
 * Keeps a 3D object's matrices, world bounds and attachments in step with rendering. A render pass
 * stores the matrix in force and marks the corner box stale; the corners are rebuilt only when a
 * ray test or another caller asks for them, so picking works with the pose of the last render.
 * Setters that change what the object follows raise transformChanged.
 */
#include "model/QXObj3D.h"

#include "core/QXObjEvent.h"
#include "core/QXRay.h"
#include "core/QXVector4.h"
#include "display/QXRenderStateStack.h"

QX_DEFINE_TYPE(QXObj3D, QXSprite3D)

namespace {

// The local matrix followed by the external one, shared by every object:
// callers copy it at once.
QXMatrix3D sCombined;

}  // namespace

void QXObj3D::dispose()
{
    QXEvent event(this, QXObjEvent::OBJ_DISPOSE);
    dispatch(&event);
    QXDisplayContainer::dispose();
}

const QXMatrix3D& QXObj3D::getTransformMatrix()
{
    // Read through the getter, which yields null once the owner is gone, so the choice below falls
    // back to the local matrix or the identity.
    const QXMatrix3D* external = getExternalMatrix();
    if (useLocalMatrix && external) {
        QXMatrix3D::multiply(QXSprite3D::getTransformMatrix(), *external, sCombined);
        return sCombined;
    }
    if (useLocalMatrix)
        return QXSprite3D::getTransformMatrix();
    if (external)
        return *external;
    return QXMatrix3D::sIdentityMatrix;
}

void QXObj3D::render(QXRenderStateStack* stack)
{
    if (stack)
        worldMatrix = stack->current().matrix;
    boundBoxStale = true;
    QXDisplayContainer::render(stack);
}

float QXObj3D::getBoxHeight()
{
    const QXAxisBox& box = getAxisBox();
    // Measured from the local origin, not from the box's bottom: a box from z 2 to z 5 gives 5.
    return box.empty ? 0.0f : box.maximum.z;
}

QXBoundBox& QXObj3D::getBoundBox()
{
    const QXAxisBox& box = getAxisBox();
    // An empty box leaves the flag set and the old corners in place, so the first call after the
    // box gains content builds them.
    if (boundBoxStale && !box.empty) {
        boundBox.transformBox(box, worldMatrix);
        boundBoxStale = false;
    }
    return boundBox;
}

bool QXObj3D::intersectRay(const QXRay& ray, QXVector4* result)
{
    if (!visible || !touchable)
        return false;
    return getBoundBox().intersectRay(ray.orig, ray.dir, result);
}

void QXObj3D::setColor(float r, float g, float b, float a)
{
    color.setVal(r, g, b, a);
}

void QXObj3D::setColorRGB(uint32_t rgb)
{
    color.setRGB(rgb);
}

int QXObj3D::getIntData(const std::string& key) const
{
    auto found = intData.find(key);
    return found == intData.end() ? 0 : found->second;
}

void QXObj3D::setBindParent(QXDisplayContainer* parent, const std::string& boneName, int index)
{
    if (!parent)
        return;
    parent->addChild(this, index);
    setBindBone(boneName);
}

void QXObj3D::setBindBone(const std::string& boneName)
{
    bindBoneName = boneName;
    // The render state takes no matrix from an object that was never moved;
    // one that follows a bone must be asked for it on every frame.
    if (!boneName.empty())
        transformChanged = true;
}

void QXObj3D::setExternalMatrix(const QXMatrix3D* matrix, QXObject* matrixOwner)
{
    // A matrix given without an owner is dropped, since nothing could tell when its memory goes
    // away.
    mExternalMatrix = matrixOwner ? matrix : nullptr;
    mExternalOwner = matrixOwner;
    transformChanged = true;
}
