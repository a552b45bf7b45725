#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "server/world/AOIMap.h"
#include "server/world/AOIZone.h"
#include "server/world/AOIZoneGrid.h"

class ObjIDManager;
class PacketSink;
struct SendPacket;

// Objects placed on one map: the zone grid that decides who sees whom, the
// scene's object list (what the movement and AI ticks walk) and the
// occupancy grid in which objects block single cells.
class AOIScene {
public:
    static constexpr size_t kInitialListCapacity = 10000;
    enum StandMode { MAP_ONLY = 0, FREE_CELL = 1, TAKE_ANY = 2 };

    // The zones a scene on the map would have.
    static int64_t zoneCountFor(const AOIMap& map, bool singleZone);
    // What a scene holds from its making, whatever enters it: its occupancy
    // grid, its zones and the object list it starts with.
    static int64_t bytesFor(int64_t cells, int64_t zones);
    int64_t bytes() const;
    // bytes() once regridFor(shape) has been adopted.
    int64_t regridBytes(const AOIMap& shape) const;

    // Throws GridAllocFailure when a grid cannot be allocated. Each zone's
    // sentinel takes an id: the caller makes sure enough are free.
    AOIScene(AOIMap& map, ObjIDManager& ids, PacketSink& sink, int32_t index, bool silent, bool singleZone);
    ~AOIScene();
    AOIScene(const AOIScene&) = delete;
    AOIScene& operator=(const AOIScene&) = delete;

    AOIMap& map() const { return mMap; }
    PacketSink& sink() const { return mSink; }
    int32_t index() const { return mIndex; }
    bool silent() const { return mSilent; }
    int32_t zoneCols() const { return mZones.cols(); }
    int32_t zoneRows() const { return mZones.rows(); }
    int32_t zoneWidth() const { return mZoneWidth; }
    int32_t zoneHeight() const { return mZoneHeight; }
    const std::vector<Obj*>& objects() const { return mObjects; }

    // Puts obj at (x, y) and tells the nine zones around it; false when the
    // position lies outside the zone grid.
    bool enter(Obj& obj, int32_t x, int32_t y);
    bool leave(Obj& obj);
    // Moves obj within the scene; crossing into another zone sends the leave
    // notices of the zones it loses sight of, then the enter notices of the
    // ones it gains. precisePosition is the caller's.
    bool moveTo(Obj& obj, int32_t x, int32_t y);

    void blockCell(Obj& obj);
    void freeCell(Obj& obj);
    // What a script's attribute change asks: block the cell under obj unless
    // it blocks one already, or free the one it blocks.
    void setBlocking(Obj& obj, bool block);
    bool canStandAt(int32_t x, int32_t y, Obj& obj, int mode);
    // Whether position b's zone is in the 3 x 3 block of position a's zone.
    bool sameArea(int32_t ax, int32_t ay, int32_t bx, int32_t by) const;

    // The zone of a position, truncating toward zero.
    void zoneOf(int32_t x, int32_t y, int32_t& zx, int32_t& zy) const
    {
        zx = x / mZoneWidth;
        zy = y / mZoneHeight;
    }
    bool inGrid(int32_t zx, int32_t zy) const { return zx >= 0 && zy >= 0 && zx < zoneCols() && zy < zoneRows(); }
    AOIZone& zone(int32_t zx, int32_t zy) const { return mZones.at(zx, zy); }

    // Every zone of the 3 x 3 block around (zx, zy), clamped to the grid:
    // column by column, row by row within a column.
    template <typename Visit>
    void forEachBlockZone(int32_t zx, int32_t zy, Visit visit) const
    {
        const int32_t colEnd = std::min(zx + 1, zoneCols() - 1);
        const int32_t rowEnd = std::min(zy + 1, zoneRows() - 1);
        for (int32_t i = std::max(zx - 1, 0); i <= colEnd; ++i)
            for (int32_t j = std::max(zy - 1, 0); j <= rowEnd; ++j)
                visit(i, j, zone(i, j));
    }

    // Adds every human with a connection in the block around (x, y)'s zone,
    // other than excludeId, as a receiver of packet.
    void addZoneTargets(SendPacket& packet, int32_t x, int32_t y, int32_t excludeId) const;

    // The grids of this scene for its map made anew in the shape of `shape`:
    // zone and occupancy grids whose counts would no longer match are made
    // anew, empty. Made before anything changes (throws GridAllocFailure),
    // taken by adopt() once the map has its new shape, so a failed
    // allocation leaves map and scene as they were. Only for a scene
    // without objects.
    struct Regrid {
        bool newZones = false;
        AOIZoneGrid zones;
        bool newOccupancy = false;
        int32_t occupancyCols = 0;
        int32_t occupancyRows = 0;
        std::vector<Obj*> occupancy;
    };
    Regrid regridFor(const AOIMap& shape) const;
    // How many new zones regridFor would make (the ids it needs), and how
    // many occupancy cells; both read only the shape's sizes, so they can
    // be asked before its cells are made.
    int64_t regridZoneCount(const AOIMap& shape) const;
    int64_t regridCellCount(const AOIMap& shape) const;
    void adopt(Regrid&& grids) noexcept;

private:
    void zoneCounts(const AOIMap& shape, int32_t& cols, int32_t& rows) const;
    int32_t occupancyIndex(int32_t x, int32_t y) const;

    AOIMap& mMap;
    ObjIDManager& mIds;
    PacketSink& mSink;
    int32_t mIndex;
    bool mSilent;
    int32_t mZoneWidth = AOIMap::kZoneSize;
    int32_t mZoneHeight = AOIMap::kZoneSize;
    AOIZoneGrid mZones;
    std::vector<Obj*> mObjects;
    std::vector<Obj*> mOccupancy;
    int32_t mOccupancyCols = 0;
    int32_t mOccupancyRows = 0;
};
