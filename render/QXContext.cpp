#include "render/QXContext.h"

QXContext* QXContext::instance = nullptr;
bool QXContext::frameEnded = true;

QXContext::~QXContext()
{
    if (instance == this)
        instance = nullptr;
}

void QXContext::targetBackBuffer()
{
    drawQueue();
    doTargetBackBuffer();
    mScissorKnown = false;
}

void QXContext::targetTexture(QXTexture* texture, bool useDepthStencil, int unused1, int unused2)
{
    drawQueue();
    doTargetTexture(texture, useDepthStencil, unused1, unused2);
    mScissorKnown = false;
}

void QXContext::setScissor(QXRectangle* rect)
{
    const bool same = mScissorKnown && (rect != nullptr) == mScissorOn &&
                      (!rect || (rect->x == mScissor.x && rect->y == mScissor.y && rect->width == mScissor.width &&
                                 rect->height == mScissor.height));
    if (!same)
        drawQueue();
    mScissorKnown = true;
    mScissorOn = rect != nullptr;
    if (rect)
        mScissor = *rect;
    doSetScissor(rect);
}

bool QXContext::queueImage(QXTexture* texture, int blendKind, const QXMatrix3D& m, const float colour[4], bool flipX,
                           bool flipY)
{
    if (!mImageBatching || !QXImageQueue::isAffine(m))
        return false;
    if (!mImageQueue.accepts(texture, blendKind))
        drawQueue();
    mImageQueue.add(texture, blendKind, m, colour, flipX, flipY);
    return true;
}

void QXContext::setImageBatching(bool on)
{
    if (!on)
        drawQueue();
    mImageBatching = on;
}

void QXContext::forgetQueueAndState()
{
    mImageQueue.discard();
    mScissorKnown = false;
}
