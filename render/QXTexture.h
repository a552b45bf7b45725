#pragma once

#include <string>

#include "core/QXObject.h"
#include "render/QXTextureBudget.h"

class QXBitmapData;
class QXByteArray;

// A texture described by its size, format and source (image file bytes,
// pixels, or nothing for a render target). The device texture is made on
// first use, may be released when idle or on device loss, and is made again
// from the same source. The texture never owns its source.
class QXTexture : public QXObject {
public:
    QXTexture(int width, int height, int format);
    ~QXTexture() override;

    // With the device texture present, true. Otherwise uploads from the
    // source bytes or pixels; a render target (no source) is uploaded by its
    // owner. A failure leaves the texture blank and is reported once on
    // standard error; a source the device cannot decode is not tried again,
    // a device that refused is, at the next call.
    bool uploadGPU() override;
    void dispose() override;
    virtual void writeToFile(const std::string& path) = 0;
    virtual QXTexture* getBaseTexture() = 0;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getFormat() const { return format; }
    bool hasUploadFailed() const { return mUploadFailed; }

    QXByteArray* sourceBytes = nullptr;
    QXBitmapData* sourcePixels = nullptr;
    int width = 0;
    int height = 0;
    int format = 0;
    // Set by each upload: true when the uploaded pixels cover the whole
    // texture and every one has full alpha. Drawn at full alpha over
    // anything, such a texture needs no blending.
    bool opaque = false;
    // Counts the uploads: what was copied from the texture after the last
    // one holds its pixels.
    unsigned uploads = 0;
    // What the context's copies of small textures (QXTextureAtlas) know of
    // this texture.
    struct CopyRecord {
        // Its slot, -1 for none; meaningful only while that slot names this
        // texture.
        int slot = -1;
        // The upload whose pixels the device could not give for a copy (a
        // file the device keeps compressed), 0 for none: not tried again
        // until the next upload.
        unsigned uncopiedUpload = 0;
        // The frames the upload countedUpload was drawn in (up to the number
        // a copy waits for), the last of them lastFrame: a picture is copied
        // only once it stays.
        unsigned countedUpload = 0;
        unsigned lastFrame = 0;
        int frames = 0;
        // Images queued in the frame lastFrame, and the runs they made
        // (images following one of another texture, or a draw): drawn
        // from the texture itself each run is one draw. The same for the
        // frame it was drawn in before.
        unsigned images = 0, runs = 0;
        unsigned lastImages = 0, lastRuns = 0;
        // The atlas's room count when this texture found no room: it asks
        // again only once room was given back since.
        unsigned noRoom = 0;
    };
    CopyRecord copy;
    // Its share of the decoded-texture total while it is made from a file
    // (createTextureFromFileBytes); given back when it is deleted.
    QXTextureBudget::Charge budgetCharge;

protected:
    void leaveGPUManager();

private:
    bool mUploadFailed = false;
    // A failure was reported and no upload has succeeded since.
    bool mFailureSaid = false;
};
