#include "display/QXImage.h"

#include "assets/QXAssets.h"
#include "core/QXEvent.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXPointVector.h"
#include "display/QXDraw2D.h"
#include "display/QXRenderStateStack.h"
#include "render/QXBitmapData.h"
#include "render/QXContext.h"
#include "render/QXTexture.h"
#include "render/QXTextureSources.h"

QX_DEFINE_TYPE_SIZED(QXImage, QXDisplayContainer, 420)

QXImage::~QXImage()
{
    cancelPendingLoad();
    if (mOwnsClipGrid)
        delete clipGrid;
    // An image freed without dispose lets go of its texture as dispose does:
    // a texture it was shown keeps no count of it (it stayed in memory for
    // the run), and one made from its pixels goes unless someone retained it.
    releaseTexture();
}

QXImage::Extras& QXImage::extras()
{
    if (!mExtras)
        mExtras = std::make_unique<Extras>();
    return *mExtras;
}

std::unique_ptr<QXBitmapData> QXImage::takeOwnedPixels()
{
    return mExtras ? std::move(mExtras->ownedPixels) : nullptr;
}

void QXImage::setScrollSpeed(float sx, float sy)
{
    if (!mExtras && sx == 0.0f && sy == 0.0f)
        return;
    Extras& more = extras();
    more.scrollSpeedX = sx;
    more.scrollSpeedY = sy;
}

void QXImage::setMask(QXDisplayObject* shape)
{
    if (!mExtras && !shape)
        return;
    extras().mask = shape;
}

void QXImage::dispose()
{
    cancelPendingLoad();
    releaseTexture();
    QXDisplayContainer::dispose();
}

void QXImage::render(QXRenderStateStack* stack)
{
    drawImage(this, stack, stack->current().matrix);
    QXDisplayContainer::render(stack);
}

float QXImage::getWidth()
{
    if (width > 0.0f)
        return width;
    return texture ? static_cast<float>(texture->width) : 0.0f;
}

float QXImage::getHeight()
{
    if (height > 0.0f)
        return height;
    return texture ? static_cast<float>(texture->height) : 0.0f;
}

bool QXImage::hasTweenProp(const QXTweenProp::Prop* prop)
{
    if (prop && (prop->name == "offsetX" || prop->name == "offsetY"))
        return true;
    return QXDisplayContainer::hasTweenProp(prop);
}

float QXImage::getTweenProp(const QXTweenProp::Prop* prop)
{
    if (prop && prop->name == "offsetX")
        return offsetX;
    if (prop && prop->name == "offsetY")
        return offsetY;
    return QXDisplayContainer::getTweenProp(prop);
}

void QXImage::setTweenProp(const QXTweenProp::Prop* prop, float value)
{
    if (prop && prop->name == "offsetX")
        offsetX = value;
    else if (prop && prop->name == "offsetY")
        offsetY = value;
    else
        QXDisplayContainer::setTweenProp(prop, value);
}

void QXImage::cancelPendingLoad()
{
    if (!mExtras || mExtras->pendingUrl.empty())
        return;
    if (QXAssets::instance)
        QXAssets::instance->removeLoad(mExtras->pendingUrl, QXFunction::fromMethod(this, &QXImage::onTextureLoaded));
    mExtras->pendingUrl.clear();
}

void QXImage::releaseTexture()
{
    QXTexture* old = texture;
    texture = nullptr;
    if (!old)
        return;
    old->release();
    if (mOwnsTexture) {
        mOwnsTexture = false;
        if (old->heldCount() <= 1) {
            // The pixels go with the texture, which a listener of a draw
            // may let go of while the draw still holds it.
            QXTextureSources::keep(old, std::shared_ptr<const void>(takeOwnedPixels()));
            old->dispose();
            QXLifetime::free(old);
        } else {
            // Someone else holds it: its pixels must live as long as it does.
            QXTextureSources::keep(old, std::shared_ptr<const void>(takeOwnedPixels()));
        }
    }
}

void QXImage::holdTexture(QXTexture* value)
{
    texture = value;
    if (texture)
        texture->retain();
}

void QXImage::setTextureFile(const std::string& url, int priority)
{
    if (url == resUrl)
        return;
    resUrl = url;
    cancelPendingLoad();
    releaseTexture();
    if (url.empty())
        return;
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return;
    if (QXObject* known = assets->getTexture(url)) {
        onTextureLoaded(known);
        return;
    }
    extras().pendingUrl = url;
    assets->loadTexture(url, std::string(), QXFunction::fromMethod(this, &QXImage::onTextureLoaded), priority);
}

void QXImage::onTextureLoaded(void*)
{
    if (mExtras)
        mExtras->pendingUrl.clear();
    // The queue hands its listeners what it built from the url's extension
    // (a document for "*.xml", a config file for "*.txt"): only a texture
    // the queue holds for the url is taken.
    QXAssets* assets = QXAssets::instance;
    auto* loaded = assets && !resUrl.empty() ? dynamic_cast<QXTexture*>(assets->getTexture(resUrl)) : nullptr;
    if (!loaded)
        return;
    // An earlier texture may still be held when the load was not started by
    // setTextureFile (a script calling the handler's URL twice).
    if (texture != loaded) {
        releaseTexture();
        holdTexture(loaded);
    }
    QXEvent event(this, QXObjEvent::OBJ_LOADED);
    dispatch(&event);
}

void QXImage::setTexture(QXTexture* value)
{
    if (value == texture && !mOwnsTexture)
        return;
    if (value)
        value->retain();
    releaseTexture();
    texture = value;
}

void QXImage::setBitmapData(QXBitmapData* bitmap)
{
    releaseTexture();
    QXContext* context = QXContext::instance;
    if (!bitmap || !context)
        return;
    std::unique_ptr<QXBitmapData> copy(new QXBitmapData(*bitmap));
    QXTexture* made =
        context->createTexture(copy->getWidth(), copy->getHeight(), QXContext::TEXTURE_BGRA, false, false, copy.get());
    if (!made)
        return;
    extras().ownedPixels = std::move(copy);
    mOwnsTexture = true;
    holdTexture(made);
}

void QXImage::adoptBitmapData(std::unique_ptr<QXBitmapData> bitmap)
{
    releaseTexture();
    QXContext* context = QXContext::instance;
    if (!bitmap || !context)
        return;
    QXTexture* made = context->createTexture(bitmap->getWidth(), bitmap->getHeight(), QXContext::TEXTURE_BGRA, false,
                                             false, bitmap.get());
    if (!made)
        return;
    extras().ownedPixels = std::move(bitmap);
    mOwnsTexture = true;
    holdTexture(made);
}

std::size_t QXImage::getOwnedPixelBytes() const
{
    if (!mExtras || !mExtras->ownedPixels)
        return 0;
    const QXBitmapData& pixels = *mExtras->ownedPixels;
    return static_cast<std::size_t>(pixels.getWidth()) * static_cast<std::size_t>(pixels.getHeight()) * 4u;
}

bool QXImage::releaseUploadedPixels()
{
    if (!mOwnsTexture || !texture || !mExtras || !mExtras->ownedPixels)
        return false;
    // The image's hold and the reference it was made with: anyone more may
    // draw the texture after its device object goes, when only the pixels
    // can bring it back.
    if (texture->heldCount() > 2 || texture->sourcePixels != mExtras->ownedPixels.get() || !texture->hasGPU())
        return false;
    texture->sourcePixels = nullptr;
    mExtras->ownedPixels.reset();
    return true;
}

bool QXImage::needsPixelsAgain()
{
    return mOwnsTexture && texture && !texture->sourcePixels && !texture->sourceBytes && !texture->hasGPU();
}

bool QXImage::restorePixels(std::unique_ptr<QXBitmapData> pixels)
{
    if (!mOwnsTexture || !texture || !pixels || !pixels->getPixels() || pixels->getWidth() != texture->width ||
        pixels->getHeight() != texture->height)
        return false;
    texture->sourcePixels = pixels.get();
    extras().ownedPixels = std::move(pixels);
    return true;
}

void QXImage::setBatchClips(int count, QXPointVector* points)
{
    if (count > 0) {
        if (!mOwnsClipGrid) {
            clipGrid = new QXClipGrid();
            mOwnsClipGrid = true;
        }
        clipGrid->cols = static_cast<float>(count);
        clipGrid->rows = 1.0f;
        // Without a first point the first cell is shown.
        const QXPoint* first = points ? points->get(0) : nullptr;
        clipGrid->col = first ? first->x : 0.0f;
        clipGrid->row = 0.0f;
        holdBatchPoints(points);
        return;
    }
    const bool hadPoints = getBatchPoints() != nullptr;
    if (hadPoints && mOwnsClipGrid) {
        delete clipGrid;
        mOwnsClipGrid = false;
    }
    if (hadPoints)
        clipGrid = nullptr;
    holdBatchPoints(points);
}

void QXImage::lendClipGrid(QXClipGrid* grid)
{
    if (grid == clipGrid)
        return;
    if (mOwnsClipGrid)
        delete clipGrid;
    mOwnsClipGrid = false;
    clipGrid = grid;
}

void QXImage::dropLentGrids()
{
    sizeGrid = nullptr;
    if (!mOwnsClipGrid)
        clipGrid = nullptr;
}

void QXImage::holdBatchPoints(const QXPointVector* points)
{
    // Copied before the old copy goes: points may be the image's own copy.
    std::unique_ptr<QXPointVector> copy = points ? std::make_unique<QXPointVector>(*points) : nullptr;
    if (!copy && !mExtras)
        return;
    extras().batchPoints = std::move(copy);
}
