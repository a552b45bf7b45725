#include "render/QXTextureAtlas.h"

#include <algorithm>
#include <cstring>

#include "render/QXBitmapData.h"
#include "render/QXContext.h"
#include "render/QXTexture.h"

QXTextureAtlas::QXTextureAtlas() = default;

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

bool QXTextureAtlas::find(QXContext& context, QXTexture* texture, Place* place)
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
    if (!texture->uploadGPU() || texture->uncopiedUpload == texture->uploads)
        return false;
    int index = texture->atlasSlot;
    bool held = index >= 0 && index < static_cast<int>(mSlots.size()) && mSlots[index].texture == texture;
    if (held && (mSlots[index].cellWidth < texture->width + 2 || mSlots[index].cellHeight < texture->height + 2)) {
        // Grown since its copy was made: it needs a larger cell.
        forget(texture);
        held = false;
    }
    // A cell that held another texture's copy may still be read by images
    // of it queued before; the cell of this texture's own earlier copy is
    // not, as no image of it was queued since its upload.
    bool queuedMayRead = false;
    if (!held) {
        index = takeSlot(context, texture->width + 2, texture->height + 2);
        if (index < 0)
            return false;
        Slot& slot = mSlots[index];
        slot.texture = texture;
        slot.uploads = texture->uploads - 1;
        texture->atlasSlot = index;
        ++mPages[slot.page].copies;
        queuedMayRead = slot.used || mPages[slot.page].mayBeRead;
    }
    Slot& slot = mSlots[index];
    if (slot.uploads != texture->uploads && !copyInto(context, texture, slot, queuedMayRead)) {
        texture->uncopiedUpload = texture->uploads;
        forget(texture);
        return false;
    }
    const Page& page = mPages[slot.page];
    constexpr float scale = 1.0f / kPageSize;
    place->page = page.texture;
    place->u0 = slot.x * scale;
    place->v0 = slot.y * scale;
    place->u1 = (slot.x + texture->width) * scale;
    place->v1 = (slot.y + texture->height) * scale;
    return true;
}

int QXTextureAtlas::takeSlot(QXContext& context, int cellWidth, int cellHeight)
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
        if (cutCell(mPages[p], cellWidth, cellHeight, &x, &y))
            page = p;
    if (page < 0) {
        page = addPage(context);
        if (page < 0 || !cutCell(mPages[page], cellWidth, cellHeight, &x, &y))
            return -1;
    }
    if (spare < 0) {
        spare = static_cast<int>(mSlots.size());
        mSlots.emplace_back();
    }
    Slot& slot = mSlots[spare];
    slot.page = page;
    slot.x = x + 1;
    slot.y = y + 1;
    slot.cellWidth = cellWidth;
    slot.cellHeight = cellHeight;
    slot.used = false;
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

int QXTextureAtlas::addPage(QXContext& context)
{
    if (static_cast<int>(mPages.size()) >= kMostPages)
        return -1;
    Page page;
    page.pixels = std::make_unique<QXBitmapData>(kPageSize, kPageSize);
    page.texture =
        context.createTexture(kPageSize, kPageSize, QXContext::TEXTURE_BGRA, false, false, page.pixels.get());
    if (!page.texture)
        return -1;
    mPages.push_back(std::move(page));
    return static_cast<int>(mPages.size()) - 1;
}

bool QXTextureAtlas::copyInto(QXContext& context, QXTexture* texture, Slot& slot, bool queuedMayRead)
{
    const int w = texture->width, h = texture->height;
    if (!context.readTexture(texture, &mRead) || mRead.getWidth() != w || mRead.getHeight() != h)
        return false;
    // The copy and its border, edge pixels repeated.
    QXBitmapData cell(w + 2, h + 2);
    const uint32_t* source = mRead.getPixels();
    uint32_t* target = cell.getPixels();
    for (int row = 0; row < h + 2; ++row) {
        const uint32_t* from = source + static_cast<size_t>(std::min(std::max(row - 1, 0), h - 1)) * w;
        uint32_t* to = target + static_cast<size_t>(row) * (w + 2);
        to[0] = from[0];
        std::memcpy(to + 1, from, static_cast<size_t>(w) * 4);
        to[w + 1] = from[w - 1];
    }
    const int page = slot.page;
    // Where queued images may read what the cell held, the context draws
    // them first; otherwise the queue goes on, so a frame copying pictures
    // stays one draw. The page keeps its pixels for its next upload.
    context.updateTextureRect(mPages[page].texture, cell, slot.x - 1, slot.y - 1, queuedMayRead);
    slot.used = true;
    // The queue was drawn: nothing waiting reads what emptied pages held.
    if (queuedMayRead)
        for (Page& each : mPages)
            each.mayBeRead = false;
    uint32_t* pagePixels = mPages[page].pixels->getPixels();
    for (int row = 0; row < h + 2; ++row)
        std::memcpy(pagePixels + static_cast<size_t>(slot.y - 1 + row) * kPageSize + (slot.x - 1),
                    target + static_cast<size_t>(row) * (w + 2), static_cast<size_t>(w + 2) * 4);
    slot.uploads = texture->uploads;
    ++mCopiesMade;
    return true;
}

void QXTextureAtlas::forget(QXTexture* texture)
{
    if (!texture)
        return;
    const int index = texture->atlasSlot;
    if (index < 0 || index >= static_cast<int>(mSlots.size()) || mSlots[index].texture != texture)
        return;
    Slot& slot = mSlots[index];
    slot.texture = nullptr;
    texture->atlasSlot = -1;
    if (slot.page >= 0 && --mPages[slot.page].copies == 0)
        emptyPage(slot.page);
}

void QXTextureAtlas::emptyPage(int index)
{
    // No copy left: the whole page is room again. Its pixels stay until
    // written over; images queued before their textures went still read
    // them, so the first copy written here draws the queue first.
    Page& page = mPages[index];
    page.shelves.clear();
    page.nextShelfY = 0;
    page.mayBeRead = true;
    for (Slot& slot : mSlots)
        if (slot.page == index)
            slot.page = -1;
}

void QXTextureAtlas::releasePages()
{
    for (Page& page : mPages)
        page.texture->releaseGPU();
}

void QXTextureAtlas::dispose()
{
    // Textures keep their slot numbers; a number is only taken for theirs
    // while the slot names them, and no slot does now.
    mSlots.clear();
    for (Page& page : mPages) {
        page.texture->dispose();
        delete page.texture;
    }
    mPages.clear();
}
