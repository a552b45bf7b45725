#include "ui/QXTextField.h"

#include <memory>
#include <vector>

#include "core/ScriptNumber.h"
#include "display/QXDisplayDevice.h"
#include "display/QXInsets.h"
#include "display/QXRenderStateStack.h"
#include "render/QXBitmapData.h"
#include "render/QXContext.h"
#include "render/QXTextRasterizer.h"
#include "ui/QXRichTextOwner.h"
#include "ui/QXTextInput.h"

QX_DEFINE_TYPE_SIZED(QXTextField, QXImage, 528)

int QXTextField::sSelectIndex = -1;
int QXTextField::sSelectIndexEnd = -1;

QXTextField::~QXTextField() = default;

void QXTextField::dispose()
{
    mHasRaster = false;
    mRasterDropped = false;
    mRasterWidth = 0;
    mRasterHeight = 0;
    QXImage::dispose();
}

void QXTextField::setTextColor(unsigned int textColor, unsigned int shadowColor, unsigned int bkColor, bool unshadow)
{
    if (mTextFormat.color == textColor && mTextFormat.shadowColor == shadowColor && mTextFormat.bkColor == bkColor &&
        mTextFormat.unshadow == unshadow)
        return;
    mTextFormat.color = textColor;
    mTextFormat.shadowColor = shadowColor;
    mTextFormat.bkColor = bkColor;
    mTextFormat.unshadow = unshadow;
    mImageDirty = true;
}

void QXTextField::setTextBKColor(unsigned int bkColor)
{
    if (mTextFormat.bkColor == bkColor)
        return;
    mTextFormat.bkColor = bkColor;
    mImageDirty = true;
}

void QXTextField::setTextFont(const std::string& fontName, int size, bool bold, bool italic, bool underline)
{
    if (mTextFormat.fontName == fontName && mTextFormat.size == size && mTextFormat.bold == bold &&
        mTextFormat.italic == italic && mTextFormat.underline == underline)
        return;
    mTextFormat.fontName = fontName;
    mTextFormat.size = size;
    mTextFormat.bold = bold;
    mTextFormat.italic = italic;
    mTextFormat.underline = underline;
    mImageDirty = true;
    mLayoutDirty = true;
}

void QXTextField::setText(const std::string& text)
{
    if (text == mText)
        return;
    mText = text;
    mImageDirty = true;
    mLayoutDirty = true;
}

void QXTextField::setTextAlign(int align)
{
    if (align == mAlign)
        return;
    mAlign = align;
    mLayoutDirty = true;
}

void QXTextField::setAreaWidth(float value)
{
    if (value == mAreaWidth)
        return;
    mAreaWidth = value;
    mLayoutDirty = true;
}

void QXTextField::setAreaHeight(float value)
{
    if (value == mAreaHeight)
        return;
    mAreaHeight = value;
    mLayoutDirty = true;
}

void QXTextField::setPassword(bool value)
{
    if (value == mPassword)
        return;
    mPassword = value;
    mImageDirty = true;
}

void QXTextField::setInsets(const QXInsets* insets)
{
    // A copy: the owner's title area goes with the owner, and a field the
    // owner let go of (disposed, replaced by an outer title, retained by a
    // script) may outlive it.
    if (!insets) {
        if (mInsets)
            mLayoutDirty = true;
        mInsets.reset();
        return;
    }
    if (mInsets && mInsets->left == insets->left && mInsets->top == insets->top && mInsets->right == insets->right &&
        mInsets->bottom == insets->bottom)
        return;
    mInsets = std::make_unique<QXInsets>(*insets);
    mLayoutDirty = true;
}

void QXTextField::setTextOffset(float offsetX, float offsetY)
{
    if (offsetX == mTextOffsetX && offsetY == mTextOffsetY)
        return;
    mTextOffsetX = offsetX;
    mTextOffsetY = offsetY;
    mLayoutDirty = true;
}

void QXTextField::setRichText(bool value)
{
    if (value == mRichText)
        return;
    mRichText = value;
    mImageDirty = true;
}

void QXTextField::setRichOwner(QXObject* owner)
{
    mRichOwner = owner;
    mImageDirty = true;
}

void QXTextField::prepareRender()
{
    if (mImageDirty) {
        updateImage();
        mImageDirty = false;
    } else if (mRasterDropped) {
        // The same text and format: the raster comes back at its size.
        const int keptWidth = mRasterWidth;
        const int keptHeight = mRasterHeight;
        updateImage();
        if (mRasterWidth != keptWidth || mRasterHeight != keptHeight)
            mLayoutDirty = true;
    } else if (mHasRaster && needsPixelsAgain()) {
        restoreRaster();
    }
    if (mLayoutDirty) {
        updateLayout();
        mLayoutDirty = false;
    }
    // Once the device texture holds the raster, the raster is needed again
    // only when that texture is lost (idle release, device reset), and a
    // large field's raster is megabytes: it is made again then.
    releaseUploadedPixels();
}

std::unique_ptr<QXBitmapData> QXTextField::rasterize(bool refillLinks)
{
    QXContext* context = QXContext::instance;
    auto* owner = dynamic_cast<QXRichTextOwner*>(mRichOwner.get());
    if (mText.empty() || !context) {
        // Nothing is rasterised, so nothing is a link: the owner's list
        // would still hold the last text's links, drawn and hit.
        if (owner && refillLinks) {
            owner->richTextWillRefill();
            owner->richTextLinks().clear();
        }
        return nullptr;
    }
    auto raster = std::make_unique<QXBitmapData>();
    const std::string shown = mPassword ? std::string(mText.size(), '*') : mText;
    if (owner && refillLinks) {
        owner->richTextWillRefill();
        context->rasterizeRichText(shown.c_str(), &mTextFormat, raster.get(), &owner->richTextLinks());
        makeLinkFields(owner);
    } else if (owner) {
        // The same pixels: links are drawn as links, but the owner's
        // records and their fields stay as they are.
        std::vector<QXRichTextLink> links;
        context->rasterizeRichText(shown.c_str(), &mTextFormat, raster.get(), &links);
    } else if (mRichText) {
        context->rasterizeRichText(shown.c_str(), &mTextFormat, raster.get(), nullptr);
    } else {
        context->rasterizeText(shown.c_str(), &mTextFormat, raster.get());
    }
    if (!raster->getPixels() || raster->getWidth() <= 0 || raster->getHeight() <= 0)
        return nullptr;
    return raster;
}

void QXTextField::restoreRaster()
{
    std::unique_ptr<QXBitmapData> raster = rasterize(false);
    if (raster && raster->getWidth() == mRasterWidth && raster->getHeight() == mRasterHeight &&
        restorePixels(std::move(raster)))
        return;
    // The text no longer rasters to the same size (a font setting of all
    // texts changed): a new raster, placed again.
    updateImage();
    mLayoutDirty = true;
}

void QXTextField::updateImage()
{
    // The old raster goes with its texture.
    releaseTexture();
    mHasRaster = false;
    mRasterDropped = false;
    mRasterWidth = 0;
    mRasterHeight = 0;
    std::unique_ptr<QXBitmapData> raster = rasterize(true);
    if (!raster)
        return;
    mHasRaster = true;
    mRasterWidth = raster->getWidth();
    mRasterHeight = raster->getHeight();
    adoptBitmapData(std::move(raster));
}

void QXTextField::dropRaster()
{
    if (!mHasRaster || mRasterDropped)
        return;
    releaseTexture();
    mRasterDropped = true;
}

void QXTextField::measureWithoutRaster()
{
    if (dynamic_cast<QXRichTextOwner*>(mRichOwner.get())) {
        updateImage();
        mImageDirty = false;
        dropRaster();
        return;
    }
    releaseTexture();
    mImageDirty = false;
    mHasRaster = false;
    mRasterDropped = false;
    mRasterWidth = 0;
    mRasterHeight = 0;
    // The rasterisers' own measure, of the text rasterize would hand them.
    if (mText.empty() || !QXContext::instance)
        return;
    const std::string shown = mPassword ? std::string(mText.size(), '*') : mText;
    const QXTextRasterizer::BitmapSize size = mRichText ? QXTextRasterizer::measureRichText(shown.c_str(), mTextFormat)
                                                        : QXTextRasterizer::measureText(shown.c_str(), mTextFormat);
    if (size.width <= 0 || size.height <= 0)
        return;
    mHasRaster = true;
    mRasterDropped = true;
    mRasterWidth = size.width;
    mRasterHeight = size.height;
}

void QXTextField::makeLinkFields(QXRichTextOwner* owner)
{
    for (QXRichTextLink& record : owner->richTextLinks()) {
        if (!record.hasRun || record.textField)
            continue;
        QXTextField* field = QXTextField::createObj();
        if (!field)
            continue;
        const QXTextFormat& run = record.runFormat;
        field->setTextFont(run.fontName, run.size, run.bold, run.italic, run.underline);
        field->setTextColor(run.color, run.shadowColor, run.bkColor, run.unshadow);
        field->setText(record.runText);
        field->setInsets(owner->richTextTitleArea());
        // A first segment's y is where the run's line gap ends, and the
        // run's own raster draws its glyphs that gap further down again: it
        // goes 2 pixels up. A continuation's y is that place already.
        field->setTextOffset(record.x, record.continuation ? record.y : record.y - 2.0f);
        record.textField = field;
    }
}

void QXTextField::updateLayout()
{
    // Whole pixels, as wide as a sum of them can grow: areas, insets and
    // font sizes come from layout files and scripts, beyond an int's range
    // or not numbers at all.
    using Whole = long long;
    auto whole = [](float value) { return static_cast<Whole>(ScriptNumber::toInteger<int>(value)); };
    Whole a = mHasRaster ? Whole{mRasterWidth} + 2 : 4;
    Whole b = mHasRaster ? Whole{mRasterHeight} + 2 : Whole{mTextFormat.size} + 6;
    Whole px = mInsets ? whole(mInsets->left) : 0;
    Whole py = mInsets ? whole(mInsets->top) : 0;
    Whole w = whole(getInnerWidth());
    Whole h = whole(getInnerHeight());
    switch (mAlign) {
    case 0:
        break;
    case 1:
        px += w - a;
        break;
    case 2:
        py += h - b;
        break;
    case 3:
        px += w - a;
        py += h - b;
        break;
    case 4:
        px += (w - a) / 2;
        break;
    case 5:
        px += (w - a) / 2;
        py += h - b;
        break;
    case 6:
        py += (h - b) / 2;
        break;
    case 7:
        px += w - a;
        py += (h - b) / 2;
        break;
    default:
        px += (w - a) / 2;
        py += (h - b) / 2;
        break;
    }
    offsetX = static_cast<float>(ScriptNumber::toInteger<int>(static_cast<double>(px) + mTextOffsetX));
    offsetY = static_cast<float>(ScriptNumber::toInteger<int>(static_cast<double>(py) + mTextOffsetY));
}

float QXTextField::getInnerWidth() const
{
    return mInsets ? mAreaWidth - (mInsets->left + mInsets->right) : mAreaWidth;
}

float QXTextField::getInnerHeight() const
{
    return mInsets ? mAreaHeight - (mInsets->top + mInsets->bottom) : mAreaHeight;
}

QXRectangle QXTextField::getTextRect() const
{
    if (!mInsets)
        return QXRectangle(0.0f, 0.0f, mAreaWidth, mAreaHeight);
    return QXRectangle(mInsets->left, mInsets->top, getInnerWidth(), getInnerHeight());
}

void QXTextField::setTextRect(const QXRectangle& rect)
{
    if (!mInsets)
        mInsets = std::make_unique<QXInsets>();
    mInsets->left = rect.x;
    mInsets->top = rect.y;
    mInsets->right = mAreaWidth - rect.x - rect.width;
    mInsets->bottom = mAreaHeight - rect.y - rect.height;
    mLayoutDirty = true;
}

void QXTextField::render(QXRenderStateStack* stack)
{
    if (mText.empty())
        return;
    // A field drawn as another's title is drawn without being prepared.
    if (mHasRaster && !mImageDirty && needsPixelsAgain())
        restoreRaster();
    // A copy: drawing the children below pushes their states, and the stack
    // may move its storage as it grows.
    const QXRenderState state = stack->current();
    QXRectangle clip;
    if (mIsInput) {
        float left = mInsets ? mInsets->left : 0.0f;
        float top = mInsets ? mInsets->top : 0.0f;
        float right = mInsets ? mInsets->right : 0.0f;
        float bottom = mInsets ? mInsets->bottom : 0.0f;
        clip = QXRectangle(state.matrix.m[12] + left, state.matrix.m[13] + top, mAreaWidth - (left + right) + 1.0f,
                           mAreaHeight - (top + bottom));
        if (!state.clipEmpty)
            clip = clip.intersection(state.clip);
        QXDisplayDevice::setScissor(&clip);
        // The focused input's selection lies under its text.
        if (QXTextInput::getInputField() == this) {
            for (int i = 0; i < QXTextInput::getSelectCount(); ++i)
                if (QXImage* highlight = QXTextInput::getSelectImage(i))
                    highlight->render(stack);
        }
    }
    QXImage::render(stack);
    if (mIsInput) {
        if (state.clipEmpty)
            QXDisplayDevice::setScissor(nullptr);
        else
            QXDisplayDevice::setScissor(&clip);
    }
}
