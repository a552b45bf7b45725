#pragma once

#include <memory>
#include <vector>

#include "render/QXBitmapData.h"

class QXContext;
class QXTexture;

// Small textures copied into shared pages, so that plain images of different
// small textures queue into one draw: a frame of sprites dealt several
// pictures in turn is then a few draws, not one per sprite, and the driver
// stops changing textures between them (each change costs a software
// rasteriser a copy of its whole fragment state).
//
// A copy is made the first time an image of the texture is queued, from the
// pixels the device holds for it, and made again after every upload of the
// texture (new pixels, a device reset). Each copy has a one-pixel border
// repeating its edge pixels, so a linear sample at the edge reads what the
// texture's own clamped sample reads. Only textures drawn clamped, linear,
// with no lower levels, at their whole size go through the queue, which is
// what keeps the copy exact. Pages keep their pixels on the CPU and come back
// whole after a device reset.
class QXTextureAtlas {
public:
    static constexpr int kPageSize = 1024;
    // Textures wider or higher than this draw from their own texture.
    static constexpr int kMostSide = 128;
    static constexpr int kMostPages = 4;

    // Where a texture's copy is, in its page's uv.
    struct Place {
        QXTexture* page = nullptr;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    };

    QXTextureAtlas();
    ~QXTextureAtlas();
    QXTextureAtlas(const QXTextureAtlas&) = delete;
    QXTextureAtlas& operator=(const QXTextureAtlas&) = delete;

    // The texture's copy, made (or made again after an upload) here, which
    // uploads the texture first if the device holds none. False when the
    // texture is not copied: too large, not 32-bit pixels, a render target
    // or a view of another texture, pixels the device cannot read back, or
    // every page full.
    bool find(QXContext& context, QXTexture* texture, Place* place);
    // A texture going away gives its room back.
    void forget(QXTexture* texture);
    // Lets the pages' device objects go (a device reset); each page sends
    // its pixels whole when next drawn.
    void releasePages();
    // Deletes the pages (the device is going); copies are made again later.
    void dispose();

    int pageCount() const { return static_cast<int>(mPages.size()); }
    // The copies made so far (a statistic for tests).
    int copiesMade() const { return mCopiesMade; }

private:
    struct Shelf {
        int y, height, nextX;
    };
    struct Page {
        QXTexture* texture = nullptr;
        std::unique_ptr<QXBitmapData> pixels;
        std::vector<Shelf> shelves;
        int nextShelfY = 0;
        int copies = 0;
        // Emptied since the queue was last drawn: images queued from copies
        // that went may still read any of its room, the fresh too.
        bool mayBeRead = false;
    };
    // A cell of a page: (x, y) is the copy's first pixel, the border around
    // it. A cell whose texture went keeps its room for a later texture that
    // fits, until its page empties.
    struct Slot {
        const QXTexture* texture = nullptr;
        int page = -1;
        int x = 0, y = 0, cellWidth = 0, cellHeight = 0;
        unsigned uploads = 0;
        // The cell has held a copy, which images queued may still read.
        bool used = false;
    };

    static bool copyable(QXTexture* texture);
    // A free cell of at least this size (border included), or a new one;
    // -1 when every page is full.
    int takeSlot(QXContext& context, int cellWidth, int cellHeight);
    bool cutCell(Page& page, int cellWidth, int cellHeight, int* x, int* y);
    int addPage(QXContext& context);
    bool copyInto(QXContext& context, QXTexture* texture, Slot& slot, bool queuedMayRead);
    void emptyPage(int index);

    std::vector<Page> mPages;
    std::vector<Slot> mSlots;
    // The pixels of the texture being copied.
    QXBitmapData mRead;
    int mCopiesMade = 0;
};
