#include "display/QXRenderTexture.h"

#include <algorithm>

#include "core/QXColor.h"
#include "core/QXObjectVector.h"
#include "display/QXDisplayObject.h"
#include "render/QXBitmapData.h"
#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"

int QXRenderTexture::sNestedDraws = 0;

namespace {

// The top-left width x height of a picture; fill where it does not reach.
std::unique_ptr<QXBitmapData> fitted(const QXBitmapData& picture, int width, int height, uint32_t fill)
{
    auto out = std::make_unique<QXBitmapData>(width, height);
    const int keptWidth = std::min(width, picture.getWidth());
    const int keptHeight = std::min(height, picture.getHeight());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out->setPixel(x, y, x < keptWidth && y < keptHeight ? picture.getPixel(x, y) : fill);
    return out;
}

}  // namespace

QXRenderTexture::~QXRenderTexture()
{
    for (QXTexture* old : mRetired)
        freeTarget(old);
    mRetired.clear();
    if (wrapped && QXContext::instance)
        QXContext::instance->drawQueuedImages();
}

void QXRenderTexture::freeTarget(QXTexture* old)
{
    // Images of the target still queued are drawn from it before it goes.
    if (QXContext::instance)
        QXContext::instance->drawQueuedImages();
    old->dispose();
    delete old;
}

void QXRenderTexture::create(int newWidth, int newHeight)
{
    // A width of 0 or less would ask the device for a texture that cannot
    // exist: refused like a bad height.
    if (newWidth <= 0 || newHeight <= 0 || newWidth > kMaxSize || newHeight > kMaxSize)
        return;
    QXContext* context = QXContext::instance;
    if (!context)
        return;
    QXTexture* made = context->createTexture(newWidth, newHeight, QXContext::TEXTURE_BGRA, true, false, nullptr);
    if (!made)
        return;
    std::unique_ptr<QXBitmapData> picture = mDrawing ? nullptr : takePicture();
    mKept.reset();
    // The earlier target would otherwise keep its device memory for good.
    // One the device is drawing into now goes when that draw ends.
    if (QXTexture* old = wrapped) {
        if (mDrawing)
            mRetired.push_back(old);
        else
            freeTarget(old);
    }
    wrapped = made;
    width = newWidth;
    height = newHeight;
    if (picture) {
        mKept = fitted(*picture, newWidth, newHeight,
                       QXColor::ARGB(clearColor[0], clearColor[1], clearColor[2], clearColor[3]));
    }
}

std::unique_ptr<QXBitmapData> QXRenderTexture::takePicture()
{
    QXContext* context = QXContext::instance;
    if (!wrapped || !wrapped->hasGPU() || !context)
        return std::move(mKept);
    auto picture = std::make_unique<QXBitmapData>();
    context->copyToBitmapData(wrapped, picture.get());
    if (picture->getWidth() != wrapped->width || picture->getHeight() != wrapped->height)
        return nullptr;
    return picture;
}

bool QXRenderTexture::uploadGPU()
{
    if (hasGPU())
        return true;
    QXContext* context = QXContext::instance;
    if (!context || !wrapped)
        return false;
    context->uploadTexture(wrapped, mKept.get(), QXContext::TEXTURE_BGRA);
    // Draws into the target change its pixels from here on: whatever the
    // picture put back was, blending stays on for it.
    wrapped->opaque = false;
    if (!hasGPU())
        return false;
    mKept.reset();
    return true;
}

void QXRenderTexture::releaseGPU()
{
    if (wrapped && wrapped->hasGPU())
        mKept = takePicture();
    QXSubTexture::releaseGPU();
}

void QXRenderTexture::dispose()
{
    // The device would lose the target it is drawing into.
    if (mDrawing) {
        mDisposeAfterDraw = true;
        return;
    }
    // Through the hook: at process exit the manager may be gone already.
    leaveGPUManager();
    mKept.reset();
    if (!wrapped)
        return;
    // Images of the target still queued are drawn from it before it goes.
    if (QXContext::instance)
        QXContext::instance->drawQueuedImages();
    wrapped->dispose();
}

void QXRenderTexture::draw(QXDisplayObject* displayObject, QXObjectVector* filters)
{
    QXContext* context = QXContext::instance;
    if (!context || !wrapped || mDrawing || sNestedDraws >= kMostNestedDraws)
        return;
    mDrawing = true;
    ++sNestedDraws;
    // A draw started inside another (a listener of the grab's capture, of a
    // map's pass or of another texture's draw) gives the rest of that draw
    // back the target it was filling, not the screen.
    context->pushTarget();
    uploadGPU();
    // Images still queued for the target drawn so far reach it: the context
    // draws them before it changes targets, here and at the end of the pass.
    context->targetTexture(getBaseTexture(), true, 0, 0);
    context->setScissor(nullptr);
    context->clear(clearColor[0], clearColor[1], clearColor[2], clearColor[3], 1.0f, 0, 0xFFFF);
    QXFreeGPUManager::instance()->touch(this);
    renderState.reset();
    // A listener of the draw may delete what the draw walks: an object deleted
    // then is dead at once (its list entry reads null) and is not drawn.
    if (displayObject && !displayObject->isDying())
        displayObject->render(&renderState);
    if (filters) {
        for (int i = 0; i < filters->size(); ++i) {
            QXObject* element = filters->get(i);
            if (element && element->isTypeAs(&QXDisplayObject::sType))
                static_cast<QXDisplayObject*>(element)->render(&renderState);
        }
    }
    context->popTarget();
    --sNestedDraws;
    mDrawing = false;
    afterDraw();
}

void QXRenderTexture::afterDraw()
{
    std::vector<QXTexture*> retired;
    retired.swap(mRetired);
    for (QXTexture* old : retired)
        freeTarget(old);
    if (mDisposeAfterDraw) {
        mDisposeAfterDraw = false;
        dispose();
    }
}

void QXRenderTexture::setColor(float red, float green, float blue, float alpha)
{
    clearColor[0] = red;
    clearColor[1] = green;
    clearColor[2] = blue;
    clearColor[3] = alpha;
}
