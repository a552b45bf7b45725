#include "display/QXDisplayDevice.h"

#if __has_include("render/QXContext.h")
#include "render/QXContext.h"
#define QX_HAVE_CONTEXT 1
#else
#define QX_HAVE_CONTEXT 0
#endif

bool QXDisplayDevice::available()
{
#if QX_HAVE_CONTEXT
    return QXContext::instance != nullptr;
#else
    return false;
#endif
}

void QXDisplayDevice::beginFrame()
{
#if QX_HAVE_CONTEXT
    if (QXContext::instance)
        QXContext::instance->beginFrame();
#endif
}

void QXDisplayDevice::clear(float red, float green, float blue, float alpha, float depth, int stencil, int mask)
{
#if QX_HAVE_CONTEXT
    if (QXContext::instance)
        QXContext::instance->clear(red, green, blue, alpha, depth, stencil, mask);
#endif
}

void QXDisplayDevice::endFrame()
{
#if QX_HAVE_CONTEXT
    if (QXContext::instance)
        QXContext::instance->endFrame();
#endif
}

void QXDisplayDevice::present()
{
#if QX_HAVE_CONTEXT
    if (QXContext::instance)
        QXContext::instance->present();
#endif
}

void QXDisplayDevice::setScissor(const QXRectangle* rect)
{
#if QX_HAVE_CONTEXT
    if (QXContext::instance)
        QXContext::instance->setScissor(const_cast<QXRectangle*>(rect));
#endif
}
