#include "display/QXSprite.h"

#include "display/QXDisplayDevice.h"

QX_DEFINE_TYPE_SIZED(QXSprite, QXDisplayContainer, 208)

void QXSprite::render(QXRenderStateStack* stack)
{
    // A child's listener may delete this sprite while the children draw:
    // nothing of it is read afterwards.
    const bool clipped = !clipRect.empty;
    QXDisplayContainer::render(stack);
    if (clipped)
        QXDisplayDevice::setScissor(nullptr);
}
