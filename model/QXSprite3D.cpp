/*
 * Adds depth to the 2D container's tween hooks and caches the resulting local matrix. Tweens go by
 * property name: the four names added here are handled on the spot, while other names and a null
 * prop pass to the base class. The setters only store values and raise transformDirty;
 * getTransformMatrix does the matrix work on the next request and hands out the cached result
 * until a value changes again.
 */
#include "model/QXSprite3D.h"

#include "core/QXVector3.h"

QX_DEFINE_TYPE_SIZED(QXSprite3D, QXDisplayContainer, 224)

bool QXSprite3D::hasTweenProp(const QXTweenProp::Prop* prop)
{
    if (prop) {
        const std::string& n = prop->name;
        // getTweenProp and setTweenProp test the same four names. A name added only here would be
        // announced as supported and then fall through to the base class.
        if (n == "z" || n == "scaleZ" || n == "rotationX" || n == "rotationY")
            return true;
    }
    return QXDisplayContainer::hasTweenProp(prop);
}

float QXSprite3D::getTweenProp(const QXTweenProp::Prop* prop)
{
    if (prop) {
        const std::string& n = prop->name;
        if (n == "z")
            return z;
        if (n == "scaleZ")
            return scaleZ;
        if (n == "rotationX")
            return rotationX;
        if (n == "rotationY")
            return rotationY;
    }
    return QXDisplayContainer::getTweenProp(prop);
}

// Values go through the setters, not straight into the fields, because a plain store would leave
// transformDirty unset and the cached matrix stale. setScaleZ ignores 0, so a tween that lands on
// 0 keeps the previous scale for that step.
void QXSprite3D::setTweenProp(const QXTweenProp::Prop* prop, float value)
{
    if (prop) {
        const std::string& n = prop->name;
        if (n == "z")
            return setPositionZ(value);
        if (n == "scaleZ")
            return setScaleZ(value);
        if (n == "rotationX")
            return setRotationX(value);
        if (n == "rotationY")
            return setRotationY(value);
    }
    QXDisplayContainer::setTweenProp(prop, value);
}

const QXMatrix3D& QXSprite3D::getTransformMatrix()
{
    if (!transformDirty)
        return transform;
    transform.identity();
    // The scale step is skipped as a whole when it would change nothing or when any one factor is
    // 0: factors of 0, 2 and 1 leave the matrix unscaled.
    if ((scaleX != 1.0f || scaleY != 1.0f || scaleZ != 1.0f) && scaleX != 0.0f && scaleY != 0.0f && scaleZ != 0.0f)
        transform.appendScale(scaleX, scaleY, scaleZ);
    // The axis constants are recognised by address for their exact short
    // forms; the turn is built in the shared operand matrix.
    if (rotationX != 0.0f)
        transform.appendRotation(rotationX, &QXVector3::X_AXIS);
    if (rotationY != 0.0f)
        transform.appendRotation(rotationY, &QXVector3::Y_AXIS);
    if (rotationZ != 0.0f)
        transform.appendRotation(rotationZ, &QXVector3::Z_AXIS);
    if (x != 0.0f || y != 0.0f || z != 0.0f)
        transform.appendTranslation(x, y, z);
    transformDirty = false;
    // Raised only on a rebuild, and not lowered here.
    transformChanged = true;
    return transform;
}

void QXSprite3D::setPositionZ(float value)
{
    if (value != z) {
        z = value;
        transformDirty = true;
    }
}

void QXSprite3D::setScaleZ(float value)
{
    if (value != 0.0f && value != scaleZ) {
        scaleZ = value;
        transformDirty = true;
    }
}

void QXSprite3D::setRotationX(float degrees)
{
    if (degrees != rotationX) {
        rotationX = degrees;
        transformDirty = true;
    }
}

void QXSprite3D::setRotationY(float degrees)
{
    if (degrees != rotationY) {
        rotationY = degrees;
        transformDirty = true;
    }
}

void QXSprite3D::setPosition(float px, float py, float pz)
{
    if (px != x || py != y || pz != z) {
        x = px;
        y = py;
        z = pz;
        transformDirty = true;
    }
}

void QXSprite3D::setRotation(float rx, float ry, float rz)
{
    if (rx != rotationX || ry != rotationY || rz != rotationZ) {
        rotationX = rx;
        rotationY = ry;
        rotationZ = rz;
        transformDirty = true;
    }
}

void QXSprite3D::setScale(float sx, float sy, float sz)
{
    if (sx == 0.0f || sy == 0.0f || sz == 0.0f)
        return;
    if (sx != scaleX || sy != scaleY || sz != scaleZ) {
        scaleX = sx;
        scaleY = sy;
        scaleZ = sz;
        transformDirty = true;
    }
}
