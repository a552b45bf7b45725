#include "display/QXSprite.h"

#include "display/QXDisplayDevice.h"

QX_DEFINE_TYPE(QXSprite, QXDisplayContainer)

void QXSprite::render(QXRenderStateStack* stack)
{
    QXDisplayContainer::render(stack);
    if (!clipRect.empty)
        QXDisplayDevice::setScissor(nullptr);
}
