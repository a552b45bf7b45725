#pragma once

#include <memory>
#include <string>

#include "core/QXRectangle.h"
#include "display/QXImage.h"
#include "display/QXInsets.h"
#include "render/QXTextFormat.h"

class QXRichTextOwner;

// Text shown as an image: the render context rasterises it and the field
// draws the raster as its texture, aligned in an area with optional insets.
// Changes only mark the field dirty; the raster is rebuilt and the text
// placed in prepareRender, just before the field is drawn, so any number of
// changes in a frame cost one raster.
class QXTextField : public QXImage {
    QX_DECLARE_TYPE(QXTextField)
public:
    QXTextField() = default;
    ~QXTextField() override;

    // Lets go of the raster and its texture, then the image's dispose.
    void dispose() override;
    void prepareRender() override;
    void render(QXRenderStateStack* stack) override;

    void setTextColor(unsigned int textColor, unsigned int shadowColor = 0, unsigned int bkColor = 0,
                      bool unshadow = false);
    void setTextBKColor(unsigned int bkColor = 0);
    void setTextFont(const std::string& fontName, int size, bool bold = false, bool italic = false,
                     bool underline = false);
    void setText(const std::string& text);
    const std::string& getText() const { return mText; }
    void setTextAlign(int align);
    int getTextAlign() const { return mAlign; }
    void setAreaWidth(float value);
    void setAreaHeight(float value);
    float getAreaWidth() const { return mAreaWidth; }
    float getAreaHeight() const { return mAreaHeight; }
    void setPassword(bool value);
    bool isPassword() const { return mPassword; }
    void setInput(bool value) { mIsInput = value; }
    bool isInput() const { return mIsInput; }
    // The field's own copy of an owner's title area (null: none); marks the
    // layout dirty when it changes. The owner gives it again after a change.
    void setInsets(const QXInsets* insets);
    QXInsets* getInsets() const { return mInsets.get(); }
    void setTextOffset(float offsetX, float offsetY);
    float getTextOffsetX() const { return mTextOffsetX; }
    float getTextOffsetY() const { return mTextOffsetY; }
    void setRichText(bool value);
    // owner must be a QXRichTextOwner (anything else rasterises plainly);
    // held weakly.
    void setRichOwner(QXObject* owner);

    // Rasterises now (the texture follows the raster).
    void updateImage();
    // Lets go of the raster and its texture but keeps the size they
    // measured (getRasterWidth, getRasterHeight, the layout): a field
    // nobody will see for a while costs its text only. The next
    // prepareRender makes them again; render draws nothing meanwhile.
    void dropRaster();
    // As dropRaster right after a prepareRender, without making the raster:
    // the field keeps its text and the size the raster would have. A text
    // nobody sees yet costs its measure, not its pixels. (A field drawn for
    // a rich text owner is rasterised and let go, since the owner's links
    // come from its raster.)
    void measureWithoutRaster();
    bool isRasterDropped() const { return mRasterDropped; }
    // Places the raster in the area (whole pixels) into offsetX, offsetY.
    void updateLayout();
    float getInnerWidth() const;
    float getInnerHeight() const;
    QXRectangle getTextRect() const;
    void setTextRect(const QXRectangle& rect);
    // The size of the current raster; 0 x 0 when there is none.
    int getRasterWidth() const { return mRasterWidth; }
    int getRasterHeight() const { return mRasterHeight; }
    bool isImageDirty() const { return mImageDirty; }
    bool isLayoutDirty() const { return mLayoutDirty; }
    void markImageDirty() { mImageDirty = true; }
    void markLayoutDirty() { mLayoutDirty = true; }
    QXTextFormat& getTextFormat() { return mTextFormat; }

    // The focused input's selection, byte indices (the text inputs keep them).
    static int sSelectIndex;
    static int sSelectIndexEnd;

    // Whether the field still keeps its raster's pixels: only until the
    // device texture holds them.
    bool holdsRasterPixels() const { return getOwnedPixelBytes() != 0; }

private:
    // The text's raster, or null for none. refillLinks: a rich owner's link
    // records are made anew (with their fields) from this raster.
    std::unique_ptr<QXBitmapData> rasterize(bool refillLinks);
    // The same raster again for a texture that lost its device object.
    void restoreRaster();
    void makeLinkFields(QXRichTextOwner* owner);

    QXTextFormat mTextFormat;
    std::string mText;
    bool mPassword = false;
    int mAlign = 0;
    bool mIsInput = false;
    float mTextOffsetX = 0.0f;
    float mTextOffsetY = 0.0f;
    float mAreaWidth = 0.0f;
    float mAreaHeight = 0.0f;
    std::unique_ptr<QXInsets> mInsets;
    bool mImageDirty = false;
    bool mLayoutDirty = false;
    QXWeakRef<QXObject> mRichOwner;
    bool mRichText = false;
    bool mHasRaster = false;
    bool mRasterDropped = false;
    int mRasterWidth = 0;
    int mRasterHeight = 0;
};
