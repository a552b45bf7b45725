/*
 * Draws an image at a point of the 3D scene. The scene camera projects the point to a stage pixel,
 * which overwrites the image's own position on each successful projection; nothing here scales the
 * quad by distance. With image2D set, it renders as a plain QXImage instead. The tween methods
 * expose the point's coordinates and pass other names to QXImage.
 */
#include "display/QXImage3D.h"

#include <cmath>

#include "core/ScriptNumber.h"
#include "display/QXDraw2D.h"
#include "display/QXRenderStateStack.h"
#include "display/QXStage.h"
#include "render/QXCamera.h"

QX_DEFINE_TYPE_SIZED(QXImage3D, QXImage, 436)

void QXImage3D::render(QXRenderStateStack* stack)
{
    if (image2D) {
        QXImage::render(stack);
        return;
    }
    QXStage* stage = QXStage::instance();
    if (!stage)
        return;
    const QXMatrix3D& viewProjection = QXCamera::sceneCamera().viewProjectionMatrix();
    const float* m = viewProjection.m;
    const float px = position.x, py = position.y, pz = position.z;
    // The point is multiplied as a row vector with w = 1, so m[12] to m[15] hold the translation.
    const float cx = px * m[0] + py * m[4] + pz * m[8] + m[12];
    const float cy = px * m[1] + py * m[5] + pz * m[9] + m[13];
    const float cz = px * m[2] + py * m[6] + pz * m[10] + m[14];
    const float cw = px * m[3] + py * m[7] + pz * m[11] + m[15];
    if (cw == 0.0f)
        return;
    const float depth = cz / cw;
    // Written so that a depth that is not a number fails too.
    if (!(depth > 0.0f && depth < 1.0f))
        return;
    // Maps -1..1 to stage pixels, flipping y because the stage's y grows downwards: 0.5, 0.5 on an
    // 800 by 600 stage gives 600, 150.
    const float sx = (cx / cw + 1.0f) * stage->getWidth() * 0.5f;
    const float sy = stage->getHeight() * 0.5f * (1.0f - cy / cw);
    // A point that lands nowhere keeps the last place and draws nothing.
    if (std::isnan(sx) || std::isnan(sy))
        return;
    // Whole pixels; a point projected far past the stage's side saturates
    // rather than overflowing the integer.
    setPositionX(static_cast<float>(ScriptNumber::toInteger<int>(sx)));
    setPositionY(static_cast<float>(ScriptNumber::toInteger<int>(sy)));
    // Must follow the position setters, or the quad would be drawn at the previous place.
    const QXMatrix3D matrix = getTransformMatrix();
    drawImage(this, stack, matrix);
    // Child images ride along at this image's place, without their own children.
    for (size_t i = 0; i < children.size(); ++i) {
        QXDisplayObject* child = children[i];
        if (!child->visible || !child->isTypeAs(&QXImage::sType))
            continue;
        QXImage* image = static_cast<QXImage*>(child);
        // The child is drawn with this image's matrix, so its own x and y count only through the
        // offset. Any offset set on the child itself is overwritten here.
        image->offsetX = offsetX + image->x;
        image->offsetY = offsetY + image->y;
        image->prepareRender();
        drawImage(image, stack, matrix);
    }
}

bool QXImage3D::hasTweenProp(const QXTweenProp::Prop* prop)
{
    if (prop && (prop->name == "posX" || prop->name == "posY" || prop->name == "posZ"))
        return true;
    return QXImage::hasTweenProp(prop);
}

float QXImage3D::getTweenProp(const QXTweenProp::Prop* prop)
{
    if (prop && prop->name == "posX")
        return position.x;
    if (prop && prop->name == "posY")
        return position.y;
    if (prop && prop->name == "posZ")
        return position.z;
    return QXImage::getTweenProp(prop);
}

void QXImage3D::setTweenProp(const QXTweenProp::Prop* prop, float value)
{
    // A new coordinate shows at the next render, which projects the point afresh.
    if (prop && prop->name == "posX")
        position.x = value;
    else if (prop && prop->name == "posY")
        position.y = value;
    else if (prop && prop->name == "posZ")
        position.z = value;
    else
        QXImage::setTweenProp(prop, value);
}
