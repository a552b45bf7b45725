#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/QXColor.h"
#include "core/QXPointVector.h"
#include "display/QXClipGrid.h"
#include "display/QXDisplayContainer.h"
#include "render/QXBitmapData.h"

class QXTexture;
struct QXInsets;

// A textured quad: its texture comes from a URL through the asset queue,
// from pixels, or from another object, and it is drawn by drawImage with a
// tint, an added colour, a shader effect, a blend kind, a sprite-sheet cell,
// a nine-grid, a reveal, scrolling, an offset, a pivot, a stencil mask and
// flips. The image holds one reference count on its texture.
class QXImage : public QXDisplayContainer {
    QX_DECLARE_TYPE(QXImage)
public:
    static constexpr int SHADER_NULL = 0;
    static constexpr int SHADER_GRAY = 1;
    static constexpr int SHADER_BLUR = 2;
    static constexpr int SHADER_MOTIONBLUR = 3;
    static constexpr int SHADER_WARP = 4;
    static constexpr int SHADER_WARPALL = 5;

    QXImage() = default;
    // Cancels a load in flight, so the asset queue never calls back into a
    // deleted image. The texture count stays as it is (dispose lets go).
    ~QXImage() override;

    // Cancels a load in flight and lets go of the texture, then disposes the
    // children.
    void dispose() override;
    void render(QXRenderStateStack* stack) override;
    float getWidth() override;
    float getHeight() override;

    bool hasTweenProp(const QXTweenProp::Prop* prop) override;
    float getTweenProp(const QXTweenProp::Prop* prop) override;
    void setTweenProp(const QXTweenProp::Prop* prop, float value) override;

    void setTextureFile(const std::string& url, int priority = 0);
    void setTexture(QXTexture* value);
    // A copy of the pixels is kept with the texture, so the texture can be
    // uploaded again after an idle release or a device reset whatever
    // becomes of the caller's bitmap.
    void setBitmapData(QXBitmapData* bitmap);
    // As setBitmapData, taking the pixels instead of copying them (text
    // fields hand over each new raster).
    void adoptBitmapData(std::unique_ptr<QXBitmapData> bitmap);
    // Bytes of pixels kept for a texture the image made from them (0 once
    // they were let go after the upload).
    std::size_t getOwnedPixelBytes() const;
    // The points are copied: the caller's list (a script's, freed by its
    // collector) is never read after the call. A grid lent by the holder is
    // never written: batch clips make the image a grid of its own.
    void setBatchClips(int count, QXPointVector* points);
    // Shows the holder's cell grid (not owned; null for none); a grid of the
    // image's own goes first. The holder lends it again, or lends null
    // before it frees it or lets go of the image.
    void lendClipGrid(QXClipGrid* grid);
    // Lets go of the grids the holder lent (the size grid and a cell grid
    // not the image's own); a grid of its own stays.
    void dropLentGrids();
    bool ownsClipGrid() const { return mOwnsClipGrid; }
    // Handler of the asset queue (arg: the texture).
    void onTextureLoaded(void* arg);

    const std::string& getResUrl() const { return resUrl; }
    QXTexture* getTexture() const { return texture; }
    void setColor(float red, float green, float blue, float alphaValue = 1.0f)
    {
        color.setVal(red, green, blue, alphaValue);
    }
    QXColor& getColor() { return color; }
    void setAddColor(float red, float green, float blue) { addColor.setVal(red, green, blue, 1.0f); }
    QXColor& getAddColor() { return addColor; }
    int getShaderType() const { return shaderType; }
    void setShaderType(int value) { shaderType = value; }
    int getBlendType() const { return blendType; }
    void setBlendType(int value) { blendType = value; }
    void setProgress(float px, float py)
    {
        progressX = px;
        progressY = py;
    }
    void setScrollSpeed(float sx, float sy);
    float getScrollSpeedX() const { return mExtras ? mExtras->scrollSpeedX : 0.0f; }
    float getScrollSpeedY() const { return mExtras ? mExtras->scrollSpeedY : 0.0f; }
    void setOffset(float ox, float oy)
    {
        offsetX = ox;
        offsetY = oy;
    }
    void setPivot(float px, float py)
    {
        pivotX = px;
        pivotY = py;
    }
    // A shape whose coverage the image is cut to; not counted. A deleted
    // mask reads null and the image draws uncut.
    void setMask(QXDisplayObject* shape);
    QXDisplayObject* getMask() const { return mExtras ? mExtras->mask.get() : nullptr; }
    // The image's own copy of the points given to setBatchClips, or null.
    QXPointVector* getBatchPoints() const { return mExtras ? mExtras->batchPoints.get() : nullptr; }
    bool getFlipX() const { return flipX; }
    void setFlipX(bool value) { flipX = value; }
    bool getFlipY() const { return flipY; }
    void setFlipY(bool value) { flipY = value; }

    std::string resUrl;
    QXTexture* texture = nullptr;
    QXColor color{1.0f, 1.0f, 1.0f, 1.0f};
    QXColor addColor{0.0f, 0.0f, 0.0f, 1.0f};
    int shaderType = SHADER_NULL;
    int blendType = 0;
    // Not owned; set by the widgets on their skin images.
    QXInsets* sizeGrid = nullptr;
    // Owned only when made by setBatchClips, else lent (lendClipGrid).
    QXClipGrid* clipGrid = nullptr;
    float progressX = 1.0f;
    float progressY = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    bool flipX = false;
    bool flipY = false;
    // Mapped through the UI camera's viewport while the UI pass runs.
    bool followViewport = false;

protected:
    void cancelPendingLoad();
    // Lets go of the texture; a texture the image made from pixels is freed
    // with its pixels once nobody else holds it.
    void releaseTexture();
    // Lets go of the pixels of the image's own texture once the device
    // texture holds them and nobody else holds the texture: only the image
    // can make them again, when the device texture is lost. True when it
    // let them go.
    bool releaseUploadedPixels();
    // The image's own texture lost its device object after its pixels were
    // let go: it cannot upload until restorePixels gives them back.
    bool needsPixelsAgain();
    // Gives the image's own texture its pixels again; false (and nothing
    // kept) when they are not of the texture's size.
    bool restorePixels(std::unique_ptr<QXBitmapData> pixels);

private:
    // What few images use: a load in flight, scrolling, a mask, batch clips
    // and pixels of their own. Made on first use and kept, so that thousands
    // of plain sprites pay one null pointer for it.
    struct Extras {
        // The URL of a load in flight, empty when none.
        std::string pendingUrl;
        float scrollSpeedX = 0.0f;
        float scrollSpeedY = 0.0f;
        QXWeakRef<QXDisplayObject> mask;
        std::unique_ptr<QXBitmapData> ownedPixels;
        std::unique_ptr<QXPointVector> batchPoints;
    };

    Extras& extras();
    std::unique_ptr<QXBitmapData> takeOwnedPixels();
    void holdTexture(QXTexture* value);
    void holdBatchPoints(const QXPointVector* points);

    bool mOwnsClipGrid = false;
    bool mOwnsTexture = false;
    std::unique_ptr<Extras> mExtras;
};
