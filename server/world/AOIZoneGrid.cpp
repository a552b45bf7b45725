/*
 * Makes a scene's zones as one array and takes an id for each sentinel, so that array and ids
 * share one lifetime. Failed construction, destruction and move assignment release through
 * giveBack, and a move hands array and ids over together.
 */
#include "server/world/AOIZoneGrid.h"

#include <utility>

#include "server/link/ObjIDManager.h"

AOIZoneGrid::AOIZoneGrid(ObjIDManager& ids, int32_t cols, int32_t rows)
    : mIds(&ids), mCols(cols), mRows(rows), mZones(new AOIZone[static_cast<size_t>(cols) * static_cast<size_t>(rows)])
{
    const size_t count = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    size_t taken = 0;
    try {
        for (; taken < count; ++taken) {
            Obj& sentinel = mZones[taken].sentinel;
            sentinel.reset();
            sentinel.zoneSentinel = true;
            sentinel.id = ids.take(&sentinel);
        }
    } catch (...) {
        // No destructor runs after a throwing constructor. Only the first `taken` sentinels hold
        // an id: if the third take throws, zones 0 and 1 are released.
        giveBack(taken);
        mZones.reset();
        throw;
    }
}

AOIZoneGrid::~AOIZoneGrid()
{
    giveBack(static_cast<size_t>(mCols) * static_cast<size_t>(mRows));
}

AOIZoneGrid::AOIZoneGrid(AOIZoneGrid&& other) noexcept
    : mIds(other.mIds), mCols(other.mCols), mRows(other.mRows), mZones(std::move(other.mZones))
{
    // Zero counts match the array that has moved away.
    other.mCols = other.mRows = 0;
}

AOIZoneGrid& AOIZoneGrid::operator=(AOIZoneGrid&& other) noexcept
{
    if (this != &other) {
        // The old ids are read from the old sentinels, so this comes before mZones is replaced.
        giveBack(static_cast<size_t>(mCols) * static_cast<size_t>(mRows));
        mIds = other.mIds;
        mCols = other.mCols;
        mRows = other.mRows;
        mZones = std::move(other.mZones);
        other.mCols = other.mRows = 0;
    }
    return *this;
}

void AOIZoneGrid::giveBack(size_t count) noexcept
{
    if (!mZones || !mIds)
        return;
    for (size_t i = 0; i < count; ++i)
        mIds->release(mZones[i].sentinel.id);
}
