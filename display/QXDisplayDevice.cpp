/*
 * Static forwarders from the display list to the one device context. The pointer is tested afresh
 * in each call, so a caller needs no check of its own.
 */
#include "display/QXDisplayDevice.h"

#include "render/QXContext.h"

bool QXDisplayDevice::available()
{
    return QXContext::instance != nullptr;
}

void QXDisplayDevice::beginFrame()
{
    if (QXContext::instance)
        QXContext::instance->beginFrame();
}

void QXDisplayDevice::clear(float red, float green, float blue, float alpha, float depth, int stencil, int mask)
{
    if (QXContext::instance)
        QXContext::instance->clear(red, green, blue, alpha, depth, stencil, mask);
}

void QXDisplayDevice::endFrame()
{
    if (QXContext::instance)
        QXContext::instance->endFrame();
}

void QXDisplayDevice::present()
{
    if (QXContext::instance)
        QXContext::instance->present();
}

void QXDisplayDevice::setScissor(const QXRectangle* rect)
{
    // The cast only fits the context's non-const parameter; a null rect is passed on as it is.
    if (QXContext::instance)
        QXContext::instance->setScissor(const_cast<QXRectangle*>(rect));
}
