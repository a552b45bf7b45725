#pragma once

#include <cstdint>
#include <memory>

#include "server/world/AOIZone.h"

class ObjIDManager;

// The zones of a scene, row by row, each with its sentinel object. The
// sentinels hold ids for as long as the grid lives: a grid that cannot be
// made whole gives back the ids it took, and a grid that goes gives back all
// of them.
class AOIZoneGrid {
public:
    AOIZoneGrid() = default;
    // Throws std::bad_alloc when the zones cannot be allocated; the caller
    // makes sure ids are left for every sentinel (ObjIDManager::freeCount).
    AOIZoneGrid(ObjIDManager& ids, int32_t cols, int32_t rows);
    ~AOIZoneGrid();
    AOIZoneGrid(AOIZoneGrid&& other) noexcept;
    AOIZoneGrid& operator=(AOIZoneGrid&& other) noexcept;
    AOIZoneGrid(const AOIZoneGrid&) = delete;
    AOIZoneGrid& operator=(const AOIZoneGrid&) = delete;

    int32_t cols() const { return mCols; }
    int32_t rows() const { return mRows; }
    AOIZone& at(int32_t col, int32_t row) const { return mZones[static_cast<size_t>(row * mCols + col)]; }

private:
    void giveBack(size_t count) noexcept;

    ObjIDManager* mIds = nullptr;
    int32_t mCols = 0;
    int32_t mRows = 0;
    std::unique_ptr<AOIZone[]> mZones;
};
