#include "render/QXTextureAtlas.h"

#include <algorithm>
#include <cstring>

#include "render/QXBitmapData.h"
#include "render/QXContext.h"
#include "render/QXTexture.h"

QXTextureAtlas::QXTextureAtlas(QXContext& context) : mContext(context), mBlank(kPageSize, 0) {}

QXTextureAtlas::~QXTextureAtlas()
{
    dispose();
}

bool QXTextureAtlas::copyable(QXTexture* texture)
{
    // Render targets have no source; a view of another texture draws that
    // texture's pixels, which may change under it.
    return texture->getBaseTexture() == texture && texture->format == QXContext::TEXTURE_BGRA &&
           (texture->sourcePixels || texture->sourceBytes) && !texture->hasUploadFailed() && texture->width > 0 &&
           texture->height > 0 && texture->width <= kMostSide && texture->height <= kMostSide;
}

bool QXTextureAtlas::counted(QXTexture* texture, bool follows)
{
    QXTexture::CopyRecord& record = texture->copy;
    if (record.countedUpload != texture->uploads) {
        // Frames counted before the texture's first upload drew the pixels
        // of that upload; any later upload starts the count again.
        if (record.countedUpload != 0) {
            record.frames = 0;
            record.lastFrame = 0;
        }
        record.countedUpload = texture->uploads;
    }
    const unsigned frame = mContext.frameNumber();
    if (record.lastFrame != frame) {
        record.lastFrame = frame;
        record.frames = std::min(record.frames + 1, kFramesBeforeCopy);
        record.lastImages = record.images;
        record.lastRuns = record.runs;
        record.images = 0;
        record.runs = 0;
    }
    ++record.images;
    record.runs += follows ? 0 : 1;
    return record.frames >= kFramesBeforeCopy;
}

void QXTextureAtlas::noteFrame(QXTexture* texture, bool follows)
{
    // The frame is counted for the pixels the draw uploads, as it is about
    // to.
    if (texture && texture->uploadGPU())
        counted(texture, follows);
}

bool QXTextureAtlas::find(QXTexture* texture, Place* place, bool follows)
{
    if (!texture)
        return false;
    if (!copyable(texture)) {
        // One that cannot be copied any more (a text whose pixels were let
        // go after its upload) draws from itself: its old copy's room goes
        // back rather than staying taken for as long as it lives.
        forget(texture);
        return false;
    }
    // What the texture's own bind would do: one without a device object
    // uploads now, and every upload counts, so the copy follows it.
    if (!texture->uploadGPU())
        return false;
    QXTexture::CopyRecord& record = texture->copy;
    if (!counted(texture, follows) || record.uncopiedUpload == texture->uploads)
        return false;
    int index = record.slot;
    bool held = index >= 0 && index < static_cast<int>(mSlots.size()) && mSlots[index].texture == texture;
    if (held && (mSlots[index].cellWidth < texture->width + 2 || mSlots[index].cellHeight < texture->height + 2)) {
        // Grown since its copy was made: it needs a larger cell.
        forget(texture);
        held = false;
    }
    if (held) {
        if (!pageReady(mSlots[index].page))
            return false;
        const Slot& slot = mSlots[index];
        if (slot.uploads == texture->uploads)
            return handOut(slot, texture, place);
        if (slot.waitingUpload == texture->uploads)
            return false;
    } else {
        // Its images came in long runs the frame before: drawn from itself
        // they are a draw a run, and a copy would save little.
        if (record.lastImages >= kLongRun * record.lastRuns)
            return false;
        // No room was given back since this texture found none.
        if (record.noRoom == mRoom)
            return false;
        index = takeSlot(texture->width + 2, texture->height + 2);
        if (index < 0) {
            record.noRoom = mRoom;
            return false;
        }
        Slot& slot = mSlots[index];
        slot.texture = texture;
        slot.uploads = 0;
        slot.waitingUpload = 0;
        record.slot = index;
        Page& page = mPages[slot.page];
        ++page.copies;
        page.heldArea += static_cast<long>(slot.cellWidth) * slot.cellHeight;
        if (!pageReady(slot.page)) {
            forget(texture);
            return false;
        }
    }
    Slot& slot = mSlots[index];
    const Page& page = mPages[slot.page];
    // Written now only before the page's first draw of the frame, and where
    // no image queued reads what the cell held; else at the next frame's
    // start, and the texture draws from itself until then.
    if (page.drawnFrame == mContext.frameNumber() || stillRead(slot.readStamp) || stillRead(page.emptiedStamp)) {
        if (slot.waitingUpload == 0)
            mWaiting.push_back(index);
        slot.waitingUpload = texture->uploads;
        return false;
    }
    if (!copyInto(texture, slot)) {
        record.uncopiedUpload = texture->uploads;
        forget(texture);
        return false;
    }
    return handOut(slot, texture, place);
}

bool QXTextureAtlas::handOut(const Slot& slot, const QXTexture* texture, Place* place) const
{
    constexpr float scale = 1.0f / kPageSize;
    place->page = mPages[slot.page].texture;
    place->u0 = slot.x * scale;
    place->v0 = slot.y * scale;
    place->u1 = (slot.x + texture->width) * scale;
    place->v1 = (slot.y + texture->height) * scale;
    return true;
}

int QXTextureAtlas::takeSlot(int cellWidth, int cellHeight)
{
    // Where a cell no larger found no room, this one finds none either.
    if (mNoRoomAt == mRoom && cellWidth >= mNoRoomWidth && cellHeight >= mNoRoomHeight)
        return -1;
    ++mRoomSearches;
    int index = cutSlot(cellWidth, cellHeight);
    if (index < 0 && emptySparsePage())
        index = cutSlot(cellWidth, cellHeight);
    if (index < 0 && (mNoRoomAt != mRoom || cellWidth * cellHeight < mNoRoomWidth * mNoRoomHeight)) {
        mNoRoomAt = mRoom;
        mNoRoomWidth = cellWidth;
        mNoRoomHeight = cellHeight;
    }
    return index;
}

int QXTextureAtlas::cutSlot(int cellWidth, int cellHeight)
{
    // A free cell that fits, the closest in area first, so a picture made
    // again at its old size takes its old room.
    int best = -1;
    long bestArea = 0;
    int spare = -1;
    for (int i = 0; i < static_cast<int>(mSlots.size()); ++i) {
        const Slot& slot = mSlots[i];
        if (slot.texture)
            continue;
        if (slot.page < 0) {
            spare = spare < 0 ? i : spare;
            continue;
        }
        if (slot.cellWidth < cellWidth || slot.cellHeight < cellHeight)
            continue;
        const long area = static_cast<long>(slot.cellWidth) * slot.cellHeight;
        if (best < 0 || area < bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best >= 0)
        return best;
    int page = -1, x = 0, y = 0;
    for (int p = 0; p < static_cast<int>(mPages.size()) && page < 0; ++p)
        if (mPages[p].texture && cutCell(mPages[p], cellWidth, cellHeight, &x, &y))
            page = p;
    if (page < 0) {
        page = addPage();
        if (page < 0 || !cutCell(mPages[page], cellWidth, cellHeight, &x, &y))
            return -1;
    }
    if (spare < 0) {
        spare = static_cast<int>(mSlots.size());
        mSlots.emplace_back();
    }
    Slot& slot = mSlots[spare];
    slot = Slot();
    slot.page = page;
    slot.x = x + 1;
    slot.y = y + 1;
    slot.cellWidth = cellWidth;
    slot.cellHeight = cellHeight;
    return spare;
}

bool QXTextureAtlas::cutCell(Page& page, int cellWidth, int cellHeight, int* x, int* y)
{
    // Shelves: rows as high as their first cell; a cell goes on the first
    // shelf high enough with room left, else on a new shelf below.
    for (Shelf& shelf : page.shelves) {
        if (shelf.height >= cellHeight && kPageSize - shelf.nextX >= cellWidth) {
            *x = shelf.nextX;
            *y = shelf.y;
            shelf.nextX += cellWidth;
            return true;
        }
    }
    if (kPageSize - page.nextShelfY < cellHeight)
        return false;
    page.shelves.push_back({page.nextShelfY, cellHeight, cellWidth});
    *x = 0;
    *y = page.nextShelfY;
    page.nextShelfY += cellHeight;
    return true;
}

int QXTextureAtlas::addPage()
{
    if (pageCount() >= kMostPages)
        return -1;
    QXTexture* texture = mContext.createTexture(kPageSize, kPageSize, QXContext::TEXTURE_BGRA, false, false, &mBlank);
    if (!texture)
        return -1;
    int index = 0;
    while (index < static_cast<int>(mPages.size()) && mPages[index].texture)
        ++index;
    if (index == static_cast<int>(mPages.size()))
        mPages.emplace_back();
    mPages[index] = Page();
    mPages[index].texture = texture;
    return index;
}

bool QXTextureAtlas::emptySparsePage()
{
    const unsigned frame = mContext.frameNumber();
    if (mEmptiedFrame == frame) {
        mEmptyAgain = true;
        return false;
    }
    int sparsest = -1;
    for (int p = 0; p < static_cast<int>(mPages.size()); ++p)
        if (mPages[p].texture && mPages[p].copies > 0 &&
            (sparsest < 0 || mPages[p].heldArea < mPages[sparsest].heldArea))
            sparsest = p;
    if (sparsest < 0 || mPages[sparsest].heldArea * 4 > static_cast<long>(kPageSize) * kPageSize)
        return false;
    // Its copies are made again wherever they fit when next asked for,
    // packed with the pictures that found no room. Images queued from them
    // keep reading the page until the queue is drawn: the emptied room is
    // written only after that (see emptiedStamp).
    mEmptiedFrame = frame;
    ++mPagesEmptiedForRoom;
    for (int i = 0; i < static_cast<int>(mSlots.size()); ++i)
        if (mSlots[i].page == sparsest && mSlots[i].texture)
            freeSlot(i);
    return true;
}

bool QXTextureAtlas::pageReady(int index)
{
    Page& page = mPages[index];
    QXTexture* texture = page.texture;
    if (!texture)
        return false;
    if (texture->hasGPU() && texture->uploads == page.knownUploads)
        return true;
    if (!texture->hasGPU() && !texture->uploadGPU())
        return false;
    // Blank again: every copy in it is made again from its texture.
    page.knownUploads = texture->uploads;
    for (Slot& slot : mSlots)
        if (slot.page == index)
            slot.uploads = 0;
    return true;
}

bool QXTextureAtlas::copyInto(QXTexture* texture, Slot& slot)
{
    const int w = texture->width, h = texture->height;
    if (!mContext.readTexture(texture, &mRead) || mRead.getWidth() != w || mRead.getHeight() != h)
        return false;
    // The copy and its border, edge pixels repeated.
    mCell.resize(w + 2, h + 2);
    const uint32_t* source = mRead.getPixels();
    uint32_t* target = mCell.getPixels();
    for (int row = 0; row < h + 2; ++row) {
        const uint32_t* from = source + static_cast<size_t>(std::min(std::max(row - 1, 0), h - 1)) * w;
        uint32_t* to = target + static_cast<size_t>(row) * (w + 2);
        to[0] = from[0];
        std::memcpy(to + 1, from, static_cast<size_t>(w) * 4);
        to[w + 1] = from[w - 1];
    }
    // No image queued reads the cell (find waits where one may), so the
    // queue goes on: a frame copying pictures stays one draw.
    Page& page = mPages[slot.page];
    mContext.updateTextureRect(page.texture, mCell, slot.x - 1, slot.y - 1, false);
    page.knownUploads = page.texture->uploads;
    slot.uploads = texture->uploads;
    slot.waitingUpload = 0;
    slot.readStamp = 0;
    ++mCopiesMade;
    return true;
}

void QXTextureAtlas::forget(QXTexture* texture)
{
    if (!texture)
        return;
    const int index = texture->copy.slot;
    if (index < 0 || index >= static_cast<int>(mSlots.size()) || mSlots[index].texture != texture)
        return;
    freeSlot(index);
}

void QXTextureAtlas::freeSlot(int index)
{
    Slot& slot = mSlots[index];
    slot.texture->copy.slot = -1;
    slot.texture = nullptr;
    slot.uploads = 0;
    slot.waitingUpload = 0;
    // Images queued from its copy may still read it.
    slot.readStamp = readStampNow();
    ++mRoom;
    Page& page = mPages[slot.page];
    page.heldArea -= static_cast<long>(slot.cellWidth) * slot.cellHeight;
    if (--page.copies == 0)
        emptyPage(slot.page);
}

void QXTextureAtlas::emptyPage(int index)
{
    // No copy left: the whole page is room again. Its pixels stay until
    // written over; images queued before their textures went still read
    // them, so nothing is written here until the queue was drawn.
    Page& page = mPages[index];
    page.shelves.clear();
    page.nextShelfY = 0;
    page.heldArea = 0;
    page.emptiedStamp = readStampNow();
    page.emptySince = mContext.frameNumber();
    for (Slot& slot : mSlots)
        if (slot.page == index)
            slot.page = -1;
}

void QXTextureAtlas::releasePage(int index)
{
    Page& page = mPages[index];
    page.texture->dispose();
    delete page.texture;
    page = Page();
    ++mRoom;
}

unsigned QXTextureAtlas::readStampNow() const
{
    return mContext.queueFlushes() + 1;
}

bool QXTextureAtlas::stillRead(unsigned stamp) const
{
    return stamp != 0 && stamp == mContext.queueFlushes() + 1 && mContext.queuedImages() > 0;
}

void QXTextureAtlas::startFrame()
{
    for (const int index : mWaiting) {
        Slot& slot = mSlots[index];
        QXTexture* texture = slot.texture;
        const unsigned upload = slot.waitingUpload;
        if (!texture || upload == 0)
            continue;
        slot.waitingUpload = 0;
        // New pixels since, pixels the device let go, or a texture that
        // cannot be copied any more: decided again at its next image.
        if (texture->uploads != upload || !texture->hasGPU() || !copyable(texture) || !pageReady(slot.page))
            continue;
        if (!copyInto(texture, slot)) {
            texture->copy.uncopiedUpload = upload;
            forget(texture);
        }
    }
    mWaiting.clear();
    // A page could not be emptied last frame as one already was: textures
    // that found no room then ask again.
    if (mEmptyAgain) {
        mEmptyAgain = false;
        ++mRoom;
    }
    const unsigned frame = mContext.frameNumber();
    for (int p = 0; p < static_cast<int>(mPages.size()); ++p)
        if (mPages[p].texture && mPages[p].copies == 0 && frame - mPages[p].emptySince >= kEmptyFramesBeforeRelease)
            releasePage(p);
}

void QXTextureAtlas::noteDrawn(const QXTexture* texture)
{
    for (Page& page : mPages)
        if (page.texture == texture) {
            page.drawnFrame = mContext.frameNumber();
            return;
        }
}

void QXTextureAtlas::releasePages()
{
    for (Page& page : mPages)
        if (page.texture)
            page.texture->releaseGPU();
}

void QXTextureAtlas::dispose()
{
    // Textures keep their slot numbers; a number is only taken for theirs
    // while the slot names them, and no slot does now.
    mSlots.clear();
    mWaiting.clear();
    for (Page& page : mPages) {
        if (!page.texture)
            continue;
        page.texture->dispose();
        delete page.texture;
    }
    mPages.clear();
}

int QXTextureAtlas::pageCount() const
{
    int count = 0;
    for (const Page& page : mPages)
        count += page.texture ? 1 : 0;
    return count;
}

int QXTextureAtlas::copiesWaiting() const
{
    int count = 0;
    for (const Slot& slot : mSlots)
        count += slot.texture && slot.waitingUpload != 0 ? 1 : 0;
    return count;
}
