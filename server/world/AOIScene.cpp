/*
 * Tracks which objects stand where in one scene, in three structures: a list of all objects, a
 * zone grid that decides who sees whom, and an occupancy grid with at most one holder per cell.
 * enter, moveTo and leave keep the three in step and send notices for an object's zone and its
 * direct neighbours. The object's own fields (position, cellIndex, sceneListIndex) are the way
 * back into these structures, so they must change together with them. When a map is made again,
 * regridFor builds new grids and adopt puts them in place.
 */
#include "server/world/AOIScene.h"

#include <cstdlib>
#include <utility>

#include "server/link/ObjIDManager.h"
#include "server/link/SendPacket.h"
#include "server/world/AOIMap.h"
#include "server/world/AOINotices.h"
#include "server/world/GridAllocFailure.h"

namespace {

int32_t ceilDiv(int32_t a, int32_t b)
{
    // Widened before adding, so that a + b - 1 cannot overflow 32 bits.
    return static_cast<int32_t>((static_cast<int64_t>(a) + b - 1) / b);
}

bool neverBlocks(const Obj& obj)
{
    return obj.type >= 3 && obj.type <= 5;
}

}  // namespace

int64_t AOIScene::zoneCountFor(const AOIMap& map, bool singleZone)
{
    return singleZone ? 1 : AOIMap::zoneCount(map.width, map.height);
}

// Counts the object list at its first capacity only; later growth is not charged. With 8-byte
// pointers, the occupancy grid of 512 x 512 cells alone is 2 MiB.
int64_t AOIScene::bytesFor(int64_t cells, int64_t zones)
{
    return cells * static_cast<int64_t>(sizeof(Obj*)) + zones * static_cast<int64_t>(sizeof(AOIZone)) +
           static_cast<int64_t>(kInitialListCapacity * sizeof(Obj*));
}

int64_t AOIScene::bytes() const
{
    return bytesFor(static_cast<int64_t>(mOccupancyCols) * mOccupancyRows,
                    static_cast<int64_t>(zoneCols()) * zoneRows());
}

// Gives the full size even where a grid would be kept. newMap subtracts bytes(), so the unchanged
// part cancels.
int64_t AOIScene::regridBytes(const AOIMap& shape) const
{
    int32_t cols = 0;
    int32_t rows = 0;
    zoneCounts(shape, cols, rows);
    return bytesFor(static_cast<int64_t>(shape.cols) * shape.rows, static_cast<int64_t>(cols) * rows);
}

AOIScene::AOIScene(AOIMap& map, ObjIDManager& ids, PacketSink& sink, int32_t index, bool silent, bool singleZone)
    : mMap(map), mIds(ids), mSink(sink), mIndex(index), mSilent(silent)
{
    // A zone as large as the map makes the counts below come out as 1 x 1. The size stays when the
    // map is made again, so a larger map then gets several zones.
    if (singleZone) {
        mZoneWidth = map.width;
        mZoneHeight = map.height;
    }
    mObjects.reserve(kInitialListCapacity);
    mOccupancyCols = map.cols;
    mOccupancyRows = map.rows;
    const size_t cells = static_cast<size_t>(map.cols) * static_cast<size_t>(map.rows);
    GridAllocFailure::guard(static_cast<int64_t>(cells), [&] { mOccupancy.assign(cells, nullptr); });
    // Last: the zones take ids, which a throw before here need not give back.
    int32_t cols = 0;
    int32_t rows = 0;
    zoneCounts(map, cols, rows);
    GridAllocFailure::guard(static_cast<int64_t>(cols) * rows, [&] { mZones = AOIZoneGrid(ids, cols, rows); });
}

AOIScene::~AOIScene() = default;

// Uses this scene's own zone size: 1000 x 640 px with 800 px zones gives 2 columns and 1 row.
void AOIScene::zoneCounts(const AOIMap& shape, int32_t& cols, int32_t& rows) const
{
    cols = ceilDiv(shape.width, mZoneWidth);
    rows = ceilDiv(shape.height, mZoneHeight);
}

int64_t AOIScene::regridZoneCount(const AOIMap& shape) const
{
    int32_t cols = 0;
    int32_t rows = 0;
    zoneCounts(shape, cols, rows);
    // Zero means the present grid still fits and regridFor will keep it. With 800 px zones, widths
    // of 801 and 1500 px both need 2 columns.
    return cols == zoneCols() && rows == zoneRows() ? 0 : static_cast<int64_t>(cols) * rows;
}

int64_t AOIScene::regridCellCount(const AOIMap& shape) const
{
    // Both sides are compared, not the product: 10 x 20 and 20 x 10 have equally many cells but
    // number them differently.
    return shape.cols == mOccupancyCols && shape.rows == mOccupancyRows
               ? 0
               : static_cast<int64_t>(shape.cols) * static_cast<int64_t>(shape.rows);
}

// Changes nothing in the scene, so newMap can drop the result if a later scene fails. Zones are
// made after the occupancy grid, so a failed grid has taken no ids.
AOIScene::Regrid AOIScene::regridFor(const AOIMap& shape) const
{
    Regrid grids;
    int32_t cols = 0;
    int32_t rows = 0;
    zoneCounts(shape, cols, rows);
    if (shape.cols != mOccupancyCols || shape.rows != mOccupancyRows) {
        grids.newOccupancy = true;
        grids.occupancyCols = shape.cols;
        grids.occupancyRows = shape.rows;
        const size_t cells = static_cast<size_t>(shape.cols) * static_cast<size_t>(shape.rows);
        GridAllocFailure::guard(static_cast<int64_t>(cells), [&] { grids.occupancy.assign(cells, nullptr); });
    }
    if (cols != zoneCols() || rows != zoneRows()) {
        grids.newZones = true;
        GridAllocFailure::guard(static_cast<int64_t>(cols) * rows,
                                [&] { grids.zones = AOIZoneGrid(mIds, cols, rows); });
    }
    return grids;
}

// The step that must not fail: it only moves and swaps what regridFor made. The scene must hold no
// objects, as their links and cell numbers belong to the old grids.
void AOIScene::adopt(Regrid&& grids) noexcept
{
    if (grids.newZones)
        mZones = std::move(grids.zones);
    if (grids.newOccupancy) {
        mOccupancyCols = grids.occupancyCols;
        mOccupancyRows = grids.occupancyRows;
        mOccupancy.swap(grids.occupancy);
    }
}

// The object must have left any earlier scene, because its scene and list place are overwritten
// here. A position outside the zone grid returns false with only the target reset.
bool AOIScene::enter(Obj& obj, int32_t x, int32_t y)
{
    obj.targetX = obj.targetY = -1;
    int32_t zx = 0;
    int32_t zy = 0;
    zoneOf(x, y, zx, zy);
    if (!inGrid(zx, zy))
        return false;
    obj.positionX = x;
    obj.positionY = y;
    // A move starts from here, never from where the object last was.
    obj.preciseX = x;
    obj.preciseY = y;
    obj.scene = this;
    // Reads the position just set. It expects cellIndex to be -1 or a cell of this scene; leave
    // resets it to -1.
    blockCell(obj);
    obj.sceneListIndex = static_cast<int32_t>(mObjects.size());
    // Grows by half when full, for example from 100 to 150 places.
    if (mObjects.size() == mObjects.capacity())
        mObjects.reserve(mObjects.size() + mObjects.size() / 2);
    mObjects.push_back(&obj);
    zone(zx, zy).link(&obj);
    forEachBlockZone(zx, zy, [&](int32_t, int32_t, AOIZone& z) {
        // One call tells the zone about the object, the other tells the object about the zone.
        AOINotices::notifyEnter(*this, z, obj);
        AOINotices::showZoneTo(*this, z, obj);
    });
    return true;
}

bool AOIScene::leave(Obj& obj)
{
    if (obj.scene != this)
        return false;
    int32_t zx = 0;
    int32_t zy = 0;
    // The zone is found from the position, so this must still lie in the zone the object is linked
    // into.
    zoneOf(obj.positionX, obj.positionY, zx, zy);
    zone(zx, zy).unlink(&obj);
    freeCell(obj);
    const size_t place = static_cast<size_t>(obj.sceneListIndex);
    if (place < mObjects.size() && mObjects[place] == &obj) {
        // The last object fills the gap, so removal takes no search but the order is not kept: A B
        // C D without B becomes A D C, and D's index becomes 1.
        mObjects[place] = mObjects.back();
        mObjects[place]->sceneListIndex = static_cast<int32_t>(place);
        mObjects.pop_back();
    }
    obj.scene = nullptr;
    forEachBlockZone(zx, zy, [&](int32_t, int32_t, AOIZone& z) {
        AOINotices::notifyLeave(*this, z, obj);
        AOINotices::hideZoneFrom(*this, z, obj);
    });
    return true;
}

bool AOIScene::moveTo(Obj& obj, int32_t x, int32_t y)
{
    if (obj.scene != this)
        return false;
    int32_t ox = 0;
    int32_t oy = 0;
    int32_t nx = 0;
    int32_t ny = 0;
    zoneOf(obj.positionX, obj.positionY, ox, oy);
    zoneOf(x, y, nx, ny);
    // Within one zone the set of neighbours is the same, so no one needs an enter or leave notice.
    if (ox == nx && oy == ny) {
        obj.positionX = x;
        obj.positionY = y;
        blockCell(obj);
        return true;
    }
    // Tested before the unlink, so a refused move leaves the object where it was.
    if (!inGrid(nx, ny))
        return false;
    zone(ox, oy).unlink(&obj);
    obj.positionX = x;
    obj.positionY = y;
    blockCell(obj);
    zone(nx, ny).link(&obj);
    forEachBlockZone(ox, oy, [&](int32_t i, int32_t j, AOIZone& z) {
        // Only zones out of reach of the new place lose sight. Moving from column 5 to 6, the old
        // block is 4 to 6 and the new one 5 to 7: column 4 gets the leave here, column 7 the enter
        // below.
        if (std::abs(i - nx) > 1 || std::abs(j - ny) > 1) {
            AOINotices::notifyLeave(*this, z, obj);
            AOINotices::hideZoneFrom(*this, z, obj);
        }
    });
    forEachBlockZone(nx, ny, [&](int32_t i, int32_t j, AOIZone& z) {
        if (std::abs(i - ox) > 1 || std::abs(j - oy) > 1) {
            AOINotices::notifyEnter(*this, z, obj);
            AOINotices::showZoneTo(*this, z, obj);
        }
    });
    return true;
}

int32_t AOIScene::occupancyIndex(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || mMap.tileWidth <= 0 || mMap.tileHeight <= 0)
        return -1;
    const int32_t col = x / mMap.tileWidth;
    const int32_t row = y / mMap.tileHeight;
    // Checked against the scene's own grid sizes, since the result indexes mOccupancy and not the
    // map's cells.
    if (col >= mOccupancyCols || row >= mOccupancyRows)
        return -1;
    return row * mOccupancyCols + col;
}

void AOIScene::blockCell(Obj& obj)
{
    if (neverBlocks(obj))
        return;
    const int32_t cell = occupancyIndex(obj.positionX, obj.positionY);
    if (cell < 0 || cell == obj.cellIndex || obj.attr[7] == 0)
        return;
    freeCell(obj);
    // Takes the cell even from another holder. That object keeps its cellIndex, which is why
    // freeCell checks who holds the cell.
    mOccupancy[static_cast<size_t>(cell)] = &obj;
    obj.cellIndex = cell;
}

void AOIScene::freeCell(Obj& obj)
{
    const size_t cell = static_cast<size_t>(obj.cellIndex);
    // Clears the cell only if this object is still its holder; otherwise the one who took it over
    // would lose it.
    if (obj.cellIndex >= 0 && cell < mOccupancy.size() && mOccupancy[cell] == &obj)
        mOccupancy[cell] = nullptr;
    obj.cellIndex = -1;
}

// Unlike blockCell, this does not look at attr[7]. Freeing lasts only until the next enter, moveTo
// or canStandAt that takes a cell for the object.
void AOIScene::setBlocking(Obj& obj, bool block)
{
    if (!block) {
        freeCell(obj);
        return;
    }
    if (neverBlocks(obj) || obj.cellIndex >= 0)
        return;
    const int32_t cell = occupancyIndex(obj.positionX, obj.positionY);
    if (cell < 0)
        return;
    mOccupancy[static_cast<size_t>(cell)] = &obj;
    obj.cellIndex = cell;
}

// More than a question: unless the mode is MAP_ONLY or FREE_CELL, a yes also moves the object's
// hold to the new cell, before its position changes. The blockCell of a following moveTo then
// finds the cell already its own.
bool AOIScene::canStandAt(int32_t x, int32_t y, Obj& obj, int mode)
{
    const MapCell* mapCell = mMap.cellAt(x, y);
    const int32_t cell = occupancyIndex(x, y);
    if (!mapCell || (mapCell->flags & MapCell::BLOCKED) || cell < 0)
        return false;
    // The object's own cell needs no check of the holder. TAKE_ANY skips that check for other
    // cells too and takes them over.
    if (mode != MAP_ONLY && cell != obj.cellIndex) {
        Obj* holder = mOccupancy[static_cast<size_t>(cell)];
        if (mode != TAKE_ANY && holder && holder != &obj)
            return false;
        if (mode != FREE_CELL && obj.attr[7] != 0) {
            freeCell(obj);
            mOccupancy[static_cast<size_t>(cell)] = &obj;
            obj.cellIndex = cell;
        }
    }
    return true;
}

bool AOIScene::sameArea(int32_t ax, int32_t ay, int32_t bx, int32_t by) const
{
    int32_t azx = 0;
    int32_t azy = 0;
    int32_t bzx = 0;
    int32_t bzy = 0;
    zoneOf(ax, ay, azx, azy);
    zoneOf(bx, by, bzx, bzy);
    // The block around a is cut at the grid's edges, so a position b outside the grid is not in
    // the area. With a in column 0, b may be in column 0 or 1 but not 2.
    return bzx >= std::max(azx - 1, 0) && bzx <= std::min(azx + 1, zoneCols() - 1) && bzy >= std::max(azy - 1, 0) &&
           bzy <= std::min(azy + 1, zoneRows() - 1);
}

void AOIScene::addZoneTargets(SendPacket& packet, int32_t x, int32_t y, int32_t excludeId) const
{
    int32_t zx = 0;
    int32_t zy = 0;
    zoneOf(x, y, zx, zy);
    forEachBlockZone(zx, zy, [&](int32_t, int32_t, AOIZone& z) {
        for (const Obj* s = z.first(); s; s = s->zoneNext) {
            // Any human with a connection is added, ready or not, and in silent scenes as well.
            // The packet is only addressed here; queueing it is left to the caller.
            if (s->type == Obj::HUMAN && s->fd >= 0 && s->id != excludeId)
                packet.addTarget(s->fd);
        }
    });
}
