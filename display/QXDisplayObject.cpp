/*
 * Rebuilds a display object's local matrix lazily and ties the object to its parent's list. The
 * transform setters write a field and raise transformDirty; the next getTransformMatrix rebuilds
 * and raises transformChanged. Tweens go through the same setters, so an animated value marks the
 * matrix stale as well.
 */
#include "display/QXDisplayObject.h"

#include "display/QXDisplayContainer.h"

QX_DEFINE_TYPE_SIZED(QXDisplayObject, QXEventDispatcher, 192)

QXDisplayObject::~QXDisplayObject()
{
    if (parent)
        parent->forgetChild(this);
}

void QXDisplayObject::detachForDelete()
{
    QXEventDispatcher::detachForDelete();
    if (parent) {
        parent->forgetChild(this);
        // Cleared so that the destructor, which tests the same pointer, does not ask the container
        // to forget this child twice.
        parent = nullptr;
    }
}

void QXDisplayObject::setPositionX(float value)
{
    if (value != x) {
        x = value;
        transformDirty = true;
    }
}

void QXDisplayObject::setPositionY(float value)
{
    if (value != y) {
        y = value;
        transformDirty = true;
    }
}

void QXDisplayObject::setScaleX(float value)
{
    // With scaleX at 0.5, a call with 0 leaves 0.5 in place and the matrix untouched.
    if (value != 0.0f && value != scaleX) {
        scaleX = value;
        transformDirty = true;
    }
}

void QXDisplayObject::setScaleY(float value)
{
    if (value != 0.0f && value != scaleY) {
        scaleY = value;
        transformDirty = true;
    }
}

void QXDisplayObject::setRotationZ(float degrees)
{
    if (degrees != rotationZ) {
        rotationZ = degrees;
        transformDirty = true;
    }
}

const QXMatrix3D& QXDisplayObject::getTransformMatrix()
{
    if (transformDirty) {
        transform.identity();
        // The fields are public, so a 0 can get past the setters; the matrix is then built with no
        // scale on either axis.
        if ((scaleX != 1.0f || scaleY != 1.0f) && scaleX != 0.0f && scaleY != 0.0f)
            transform.appendScale(scaleX, scaleY, 1.0f);
        if (rotationZ != 0.0f) {
            QXMatrix3D rotation;
            rotation.rotation(rotationZ, &QXVector3::Z_AXIS);
            transform.append(rotation);
        }
        // Last, so the position is not scaled: with scaleX 2 and x 10, a point at 3 lands at 3 * 2
        // + 10 = 16, not at 26.
        if (x != 0.0f || y != 0.0f)
            transform.appendTranslation(x, y, 0.0f);
        transformDirty = false;
        transformChanged = true;
    }
    return transform;
}

void QXDisplayObject::setClipRect(float clipX, float clipY, float clipWidth, float clipHeight)
{
    clipRect.setVal(clipX, clipY, clipWidth, clipHeight);
}

void QXDisplayObject::setZOrder(int value)
{
    if (value == zOrder)
        return;
    zOrder = value;
    if (parent)
        parent->childrenNeedSort = true;
}

void QXDisplayObject::removeFromParent(bool disposeIt)
{
    if (parent)
        parent->removeChild(this, disposeIt);
    else if (disposeIt)
        dispose();
}

bool QXDisplayObject::hasTweenProp(const QXTweenProp::Prop* prop)
{
    if (!prop)
        return false;
    // Keep these names in step with getTweenProp and setTweenProp: there an unlisted name reads as
    // 0 and a write to it is dropped.
    const std::string& n = prop->name;
    return n == "x" || n == "y" || n == "scaleX" || n == "scaleY" || n == "rotationZ" || n == "alpha";
}

float QXDisplayObject::getTweenProp(const QXTweenProp::Prop* prop)
{
    if (!prop)
        return 0.0f;
    const std::string& n = prop->name;
    if (n == "x")
        return x;
    if (n == "y")
        return y;
    if (n == "scaleX")
        return scaleX;
    if (n == "scaleY")
        return scaleY;
    if (n == "rotationZ")
        return rotationZ;
    if (n == "alpha")
        return alpha;
    return 0.0f;
}

// Alpha is written straight to its field, since it has no part in the matrix.
void QXDisplayObject::setTweenProp(const QXTweenProp::Prop* prop, float value)
{
    if (!prop)
        return;
    const std::string& n = prop->name;
    if (n == "x")
        setPositionX(value);
    else if (n == "y")
        setPositionY(value);
    else if (n == "scaleX")
        setScaleX(value);
    else if (n == "scaleY")
        setScaleY(value);
    else if (n == "rotationZ")
        setRotationZ(value);
    else if (n == "alpha")
        alpha = value;
}
