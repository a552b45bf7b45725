#pragma once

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
// A copy costs a read-back of the texture and a write into its page, so it
// is made only where it saves:
// - only for pixels that stay: a texture is copied once the same upload was
//   drawn in two frames. A picture made again every frame (a text raster
//   whose text changes) draws from its own texture and is never read back.
// - never in the middle of a page's use: a page drawn already this frame
//   is written at the start of the next frame (the texture draws from
//   itself until then), as writing it would make the rasteriser finish
//   everything drawn so far first. The same wait keeps a cell whose old
//   copy images queued may still read from being written before they draw.
// - only for images that split draws: a texture whose images come in long
//   runs of their own (a particle sheet, sprites grouped by picture) is
//   one draw a run from itself, and reads faster from its own small texture
//   than from a large page.
// - a texture that found no room asks again only once room was given back.
// When no page has room, the sparsest page is emptied if its copies fill at
// most a quarter of it: its copies are made again wherever they fit, so a
// few survivors do not keep whole pages from later pictures. A page that
// stays empty is let go.
//
// A copy is taken from the pixels the device holds for the texture, and made
// again after every upload of it. Each copy has a one-pixel border repeating
// its edge pixels, so a linear sample at the edge reads what the texture's
// own clamped sample reads. Only textures drawn clamped, linear, with no
// lower levels, at their whole size go through the queue. Images placed on
// whole pixels at their own size draw exactly the texture's pixels; turned,
// scaled by a fraction or moved by part of a pixel, the filter's weights are
// worked out from coordinates in the page rather than in the texture, and a
// channel may differ from the texture's own draw by at most 2 in 255.
//
// The pages keep no pixels of their own: the device's texture (and the one
// CPU copy its device keeps for writing parts of it) holds them. A page whose
// device object goes (a device reset, a long idle spell) is blank again and
// its copies are made again from their textures.
class QXTextureAtlas {
public:
    static constexpr int kPageSize = 1024;
    // Textures wider or higher than this draw from their own texture.
    static constexpr int kMostSide = 128;
    static constexpr int kMostPages = 4;
    // Frames one upload of a texture is drawn in before it is copied.
    static constexpr int kFramesBeforeCopy = 2;
    // Images a run of one texture's images (one draw from the texture
    // itself) holds on average, from which a copy is not made: it would save
    // a draw only every so many images and make each read from a large page.
    static constexpr unsigned kLongRun = 8;
    // Frames a page stays empty before it is let go.
    static constexpr unsigned kEmptyFramesBeforeRelease = 120;

    // Where a texture's copy is, in its page's uv.
    struct Place {
        QXTexture* page = nullptr;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    };

    explicit QXTextureAtlas(QXContext& context);
    ~QXTextureAtlas();
    QXTextureAtlas(const QXTextureAtlas&) = delete;
    QXTextureAtlas& operator=(const QXTextureAtlas&) = delete;

    // The texture's copy, for an image that follows one of the same
    // texture with no draw between (follows) or not. False when the texture
    // draws from itself: not copied (too large, not 32-bit pixels, a render
    // target or a view of another texture, pixels the device cannot read
    // back, images in long runs), not yet (its upload not drawn in two
    // frames, or its copy waits for the next frame's start), or no room.
    // Uploads the texture first if the device holds none, as its own draw
    // would.
    bool find(QXTexture* texture, Place* place, bool follows = false);
    // Counts an image of the texture and the frame it is drawn in, for a
    // draw that does not ask for its copy (drawn alone, or with copies off).
    void noteFrame(QXTexture* texture, bool follows = false);
    // A texture going away gives its room back.
    void forget(QXTexture* texture);

    // Called by the context as a frame starts, with nothing queued: writes
    // the copies that waited, and lets go of pages empty for long.
    void startFrame();
    // Called by the context before it draws the queue from this texture.
    void noteDrawn(const QXTexture* texture);
    // Lets the pages' device objects go (a device reset); their copies are
    // made again when next asked for.
    void releasePages();
    // Deletes the pages (the device is going); copies are made again later.
    void dispose();

    // Pages made and not let go.
    int pageCount() const;
    // The copies written so far, and the copies that wait for the next
    // frame's start (statistics for tests and benchmarks).
    int copiesMade() const { return mCopiesMade; }
    int copiesWaiting() const;
    // Pages emptied for room, and searches for room, so far.
    int pagesEmptiedForRoom() const { return mPagesEmptiedForRoom; }
    int roomSearches() const { return mRoomSearches; }

private:
    struct Shelf {
        int y, height, nextX;
    };
    struct Page {
        // Null for a page let go: the entry is room for a new page.
        QXTexture* texture = nullptr;
        std::vector<Shelf> shelves;
        int nextShelfY = 0;
        // Cells held by textures, and their area.
        int copies = 0;
        long heldArea = 0;
        // The page's uploads the atlas knows of: any other means its device
        // object was made again, blank.
        unsigned knownUploads = 0;
        // The last frame the queue drew from it.
        unsigned drawnFrame = 0;
        // Its room after it last emptied, which queued images may read
        // until the queue is drawn (see readStamp).
        unsigned emptiedStamp = 0;
        unsigned emptySince = 0;
    };
    // A cell of a page: (x, y) is the copy's first pixel, the border around
    // it. A cell whose texture went keeps its room for a later texture that
    // fits, until its page empties.
    struct Slot {
        QXTexture* texture = nullptr;
        // -1: a record not in use.
        int page = -1;
        int x = 0, y = 0, cellWidth = 0, cellHeight = 0;
        // The texture's upload the cell holds, 0 for none.
        unsigned uploads = 0;
        // The upload to copy at the next frame's start, 0 for none.
        unsigned waitingUpload = 0;
        // Set when its copy went: images queued may still read it.
        unsigned readStamp = 0;
    };

    static bool copyable(QXTexture* texture);
    // Counts the image; true once its upload was drawn in enough frames.
    bool counted(QXTexture* texture, bool follows);
    // A free cell of at least this size (border included), or a new one;
    // -1 when no page has room.
    int takeSlot(int cellWidth, int cellHeight);
    int cutSlot(int cellWidth, int cellHeight);
    bool cutCell(Page& page, int cellWidth, int cellHeight, int* x, int* y);
    int addPage();
    // Empties the sparsest page when its copies fill at most a quarter of
    // it, once a frame at most.
    bool emptySparsePage();
    // The page's device object, made again (blank, its copies to be made
    // again) where it went.
    bool pageReady(int index);
    bool copyInto(QXTexture* texture, Slot& slot);
    bool handOut(const Slot& slot, const QXTexture* texture, Place* place) const;
    void freeSlot(int index);
    void emptyPage(int index);
    void releasePage(int index);
    // A stamp for room given back now: queued images may read it until the
    // queue is next drawn.
    unsigned readStampNow() const;
    bool stillRead(unsigned stamp) const;

    QXContext& mContext;
    std::vector<Page> mPages;
    std::vector<Slot> mSlots;
    // Slots whose copy waits for the next frame's start.
    std::vector<int> mWaiting;
    // The pixels of the texture being copied, and its cell.
    QXBitmapData mRead;
    QXBitmapData mCell;
    // A page's source: no rows, so its upload makes the device texture
    // and writes nothing.
    QXBitmapData mBlank;
    // Counts the times room was given back (a copy went, a page went).
    unsigned mRoom = 1;
    // The smallest cell found no room for since room was last given back.
    unsigned mNoRoomAt = 0;
    int mNoRoomWidth = 0, mNoRoomHeight = 0;
    unsigned mEmptiedFrame = 0;
    bool mEmptyAgain = false;
    int mCopiesMade = 0;
    int mPagesEmptiedForRoom = 0;
    int mRoomSearches = 0;
};
