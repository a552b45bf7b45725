#include "render/QXContext.h"

#include "render/QXBitmapData.h"
#include "render/QXTexture.h"

QXContext* QXContext::instance = nullptr;
bool QXContext::frameEnded = true;

QXContext::~QXContext()
{
    if (instance == this)
        instance = nullptr;
}

namespace {

bool coversWithFullAlpha(const QXTexture& texture, QXBitmapData* pixels, int format)
{
    if (!pixels || format != QXContext::TEXTURE_BGRA || !pixels->getPixels() || pixels->getWidth() != texture.width ||
        pixels->getHeight() < texture.height || texture.width <= 0 || texture.height <= 0)
        return false;
    const uint32_t* p = pixels->getPixels();
    const size_t count = static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height);
    uint32_t alpha = 0xFF000000u;
    for (size_t i = 0; i < count; ++i)
        alpha &= p[i];
    return alpha == 0xFF000000u;
}

}  // namespace

void QXContext::uploadTexture(QXTexture* texture, QXBitmapData* pixels, int format)
{
    drawQueue();
    if (texture)
        texture->opaque = coversWithFullAlpha(*texture, pixels, format);
    doUploadTexture(texture, pixels, format);
}

void QXContext::uploadTextureFromBytes(QXTexture* texture, QXByteArray* bytes, int format)
{
    drawQueue();
    if (texture)
        texture->opaque = false;
    doUploadTextureFromBytes(texture, bytes, format);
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
    forgetDrawState();
}
