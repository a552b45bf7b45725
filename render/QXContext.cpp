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
    if (texture) {
        texture->opaque = coversWithFullAlpha(*texture, pixels, format);
        ++texture->uploads;
    }
    doUploadTexture(texture, pixels, format);
}

void QXContext::uploadTextureFromBytes(QXTexture* texture, QXByteArray* bytes, int format)
{
    drawQueue();
    if (texture) {
        texture->opaque = false;
        ++texture->uploads;
    }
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
    if (!mImageBatching || !QXImageQueue::isAffine(m) || !texture)
        return false;
    // A small texture draws from its copy in a shared page, so images of
    // several such textures go in one draw.
    QXTextureAtlas::Place place;
    QXTexture* drawn = mTextureCopies && mAtlas.find(*this, texture, &place) ? place.page : texture;
    if (!mImageQueue.accepts(drawn, blendKind))
        drawQueue();
    const float uv[4] = {place.u0, place.v0, place.u1, place.v1};
    mImageQueue.add(drawn, blendKind, m, colour, flipX, flipY, uv, texture->opaque);
    return true;
}

void QXContext::updateTextureRect(QXTexture* texture, const QXBitmapData& pixels, int x, int y, bool queuedMayRead)
{
    if (queuedMayRead)
        drawQueue();
    if (texture && x >= 0 && y >= 0 && pixels.getWidth() <= texture->width - x &&
        pixels.getHeight() <= texture->height - y)
        doUpdateTextureRect(texture, pixels, x, y);
}

void QXContext::setTextureCopies(bool on)
{
    drawQueue();
    mTextureCopies = on;
}

void QXContext::forgetCopy(QXTexture* texture)
{
    mAtlas.forget(texture);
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
    // The pages' device objects go with the device's; their pixels stay.
    mAtlas.releasePages();
    mScissorKnown = false;
    forgetDrawState();
}
