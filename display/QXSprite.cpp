#include "display/QXSprite.h"

#include "display/QXDisplayDevice.h"

QX_DEFINE_TYPE_SIZED(QXSprite, QXDisplayContainer, 208)

void QXSprite::render(QXRenderStateStack* stack)
{
    QXDisplayContainer::render(stack);
    if (!clipRect.empty)
        QXDisplayDevice::setScissor(nullptr);
}
