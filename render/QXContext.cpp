/*
 * Keeps queued images in draw order while textures, targets and the scissor change around them.
 * queueImage gathers images that share a texture, or an atlas page holding copies of several, and
 * a blend kind; an operation that could disturb them draws the queue before it calls its do...
 * counterpart. Uploads also keep each texture's opaque flag and upload count current, and target
 * changes are recorded so that popTarget can bind the earlier one again.
 */
#include "render/QXContext.h"

#include <cstdlib>
#include <cstring>

#include "render/QXBitmapData.h"
#include "render/QXTexture.h"

QXContext* QXContext::instance = nullptr;
bool QXContext::frameEnded = true;

namespace {

// The match is exact: unset, or any other value such as "OFF", leaves the copies on.
bool copiesSwitchedOff()
{
    const char* value = std::getenv("QX_TEXTURE_COPIES");
    return value && (std::strcmp(value, "0") == 0 || std::strcmp(value, "off") == 0);
}

}  // namespace

QXContext::QXContext() : mTextureCopies(!copiesSwitchedOff()) {}

QXContext::~QXContext()
{
    // Another context may have become the instance meanwhile; that one stays.
    if (instance == this)
        instance = nullptr;
}

namespace {

// The AND keeps an alpha bit only if every pixel has it: one 0x80 among 0xFF alphas leaves
// 0x80000000, so false. A count of 0 gives true, so callers rule out empty bitmaps.
bool allFullAlpha(const uint32_t* pixels, size_t count)
{
    uint32_t alpha = 0xFF000000u;
    for (size_t i = 0; i < count; ++i)
        alpha &= pixels[i];
    return alpha == 0xFF000000u;
}

// Equal widths make the first width x height pixels exactly the texture's rows. A taller bitmap is
// accepted: for a 64x32 texture and a 64x40 bitmap, 2048 pixels are checked.
bool coversWithFullAlpha(const QXTexture& texture, QXBitmapData* pixels, int format)
{
    if (!pixels || format != QXContext::TEXTURE_BGRA || !pixels->getPixels() || pixels->getWidth() != texture.width ||
        pixels->getHeight() < texture.height || texture.width <= 0 || texture.height <= 0)
        return false;
    return allFullAlpha(pixels->getPixels(), static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height));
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
        // The bytes are not examined for alpha, so the texture counts as not opaque.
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
    mTarget = Target();
}

void QXContext::targetTexture(QXTexture* texture, bool useDepthStencil, int unused1, int unused2)
{
    drawQueue();
    doTargetTexture(texture, useDepthStencil, unused1, unused2);
    mScissorKnown = false;
    mTarget = Target{texture, useDepthStencil};
}

// An empty stack leaves the default Target, the back buffer. Binding goes through the public
// entries, so the queue is drawn into the old target first and mTarget follows.
void QXContext::popTarget()
{
    Target target;
    if (!mTargetStack.empty()) {
        target = mTargetStack.back();
        mTargetStack.pop_back();
    }
    if (target.texture)
        targetTexture(target.texture, target.useDepthStencil, 0, 0);
    else
        targetBackBuffer();
}

void QXContext::forgetTarget(const QXTexture* texture)
{
    if (mTarget.texture == texture)
        mTarget = Target();
    // Entries are blanked, not erased, so each later popTarget still meets its own pushTarget.
    for (Target& kept : mTargetStack) {
        if (kept.texture == texture)
            kept = Target();
    }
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
    // Reached for an equal scissor too; only the drawing of the queue is saved.
    doSetScissor(rect);
}

bool QXContext::queueImage(QXTexture* texture, int blendKind, const QXMatrix3D& m, const float colour[4], bool flipX,
                           bool flipY)
{
    if (!texture)
        return false;
    const bool queued = mImageBatching && QXImageQueue::isAffine(m);
    // True when this image would join the last one's draw even without a copy.
    const bool follows = queued && texture == mLastQueued && mQueueFlushes == mLastQueuedFlushes;
    // A copy waits until the texture was drawn in two frames, whichever way
    // it was drawn.
    if (!queued || !mTextureCopies)
        mAtlas.noteFrame(texture, follows);
    if (!queued)
        return false;
    // A small texture draws from its copy in a shared page, so images of
    // several such textures go in one draw.
    QXTextureAtlas::Place place;
    QXTexture* drawn = mTextureCopies && mAtlas.find(texture, &place, follows) ? place.page : texture;
    if (!mImageQueue.accepts(drawn, blendKind))
        drawQueue();
    const float uv[4] = {place.u0, place.v0, place.u1, place.v1};
    mImageQueue.add(drawn, blendKind, m, colour, flipX, flipY, uv, texture->opaque);
    mLastQueued = texture;
    // Read after the drawQueue above, which may raise the count; an earlier value would make the
    // next image seem cut off from this one.
    mLastQueuedFlushes = mQueueFlushes;
    return true;
}

void QXContext::updateTextureRect(QXTexture* texture, const QXBitmapData& pixels, int x, int y, bool queuedMayRead)
{
    if (queuedMayRead)
        drawQueue();
    // Subtracting keeps x + width from overflowing: at x 200 in a 256 wide texture, up to 56
    // columns pass.
    if (!texture || !texture->hasGPU() || x < 0 || y < 0 || pixels.getWidth() > texture->width - x ||
        pixels.getHeight() > texture->height - y)
        return;
    // New pixels, as an upload brings: copies made before follow them, and
    // pixels short of full alpha make the texture no longer opaque.
    ++texture->uploads;
    // A part can only take opaqueness away, since it says nothing of the pixels outside it.
    if (texture->opaque && pixels.getPixels())
        texture->opaque = allFullAlpha(pixels.getPixels(), static_cast<size_t>(pixels.getWidth()) * pixels.getHeight());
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
    // Thrown away before the pages are released, as the queued texture may be one of them. The
    // raised count keeps the next image from being taken as following these.
    mImageQueue.discard();
    ++mQueueFlushes;
    // The pages' device objects go with the device's; their copies are made
    // again from their textures.
    mAtlas.releasePages();
    mScissorKnown = false;
    // A reset binds the back buffer again.
    mTarget = Target();
    forgetDrawState();
}
