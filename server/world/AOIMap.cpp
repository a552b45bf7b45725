/*
 * Holds the size rules and the cell lookup of a tile map. Sizes are checked as a chain in which
 * each test makes the next calculation valid, and resize applies them before it touches the map.
 * Lookups go from pixels to column and row, then to a place in one row-by-row array.
 */
#include "server/world/AOIMap.h"

#include "server/world/GridAllocFailure.h"

namespace {

// Rounds up for a of 0 or more and a positive b: 801 over 800 gives 1600 / 800 = 2.
int64_t ceilDiv(int64_t a, int64_t b)
{
    return (a + b - 1) / b;
}

}  // namespace

std::string AOIMap::sizeProblem(int32_t width, int32_t height, int16_t tileWidth, int16_t tileHeight)
{
    // Tile sizes come first because the cell count divides by them.
    if (tileWidth <= 0 || tileHeight <= 0)
        return "tile size " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) + " is not positive";
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return "map size " + std::to_string(width) + " x " + std::to_string(height) + " px is outside 1 to " +
               std::to_string(kMaxDimension);
    // A partly covered tile counts as a whole cell: 100 x 50 px with tiles of 48 x 32 makes 3 x 2
    // = 6 cells.
    const int64_t cellCount = ceilDiv(width, tileWidth) * ceilDiv(height, tileHeight);
    if (cellCount > kMaxCells)
        return std::to_string(cellCount) + " cells, more than " + std::to_string(kMaxCells);
    // Few cells can still mean many zones: 160000 x 160000 px with 800 px tiles has 40000 cells,
    // which pass, but also 40000 zones, which do not.
    const int64_t zones = zoneCount(width, height);
    if (zones > kMaxZones)
        return "a scene of " + std::to_string(width) + " x " + std::to_string(height) + " px needs " +
               std::to_string(zones) + " zones of " + std::to_string(kZoneSize) + " px, more than " +
               std::to_string(kMaxZones);
    return {};
}

int64_t AOIMap::zoneCount(int32_t width, int32_t height)
{
    return ceilDiv(width, kZoneSize) * ceilDiv(height, kZoneSize);
}

bool AOIMap::resize(int32_t newWidth, int32_t newHeight, int16_t newTileWidth, int16_t newTileHeight)
{
    if (!validSize(newWidth, newHeight, newTileWidth, newTileHeight))
        return false;
    const int32_t newCols = static_cast<int32_t>(ceilDiv(newWidth, newTileWidth));
    const int32_t newRows = static_cast<int32_t>(ceilDiv(newHeight, newTileHeight));
    // The grid first: a failed allocation leaves the map as it was.
    const size_t count = static_cast<size_t>(newCols) * static_cast<size_t>(newRows);
    std::vector<MapCell> grid;
    GridAllocFailure::guard(static_cast<int64_t>(count), [&] { grid.resize(count); });
    width = newWidth;
    height = newHeight;
    tileWidth = newTileWidth;
    tileHeight = newTileHeight;
    cols = newCols;
    rows = newRows;
    // The old cells are freed on return, so pointers from cellAt or cellOf must not be kept across
    // a resize.
    cells.swap(grid);
    return true;
}

int32_t AOIMap::cellIndexAt(int32_t x, int32_t y) const
{
    // Negatives must go before the division, which rounds toward zero: -5 / 48 is 0 and would land
    // in the first column.
    if (x < 0 || y < 0 || tileWidth <= 0 || tileHeight <= 0)
        return -1;
    const int32_t col = x / tileWidth;
    const int32_t row = y / tileHeight;
    if (col >= cols || row >= rows)
        return -1;
    // With 3 columns of 48 x 32 px tiles, pixel (100, 40) is column 2, row 1, so index 1 * 3 + 2 =
    // 5.
    return row * cols + col;
}

const MapCell* AOIMap::cellAt(int32_t x, int32_t y) const
{
    const int32_t index = cellIndexAt(x, y);
    return index < 0 ? nullptr : &cells[static_cast<size_t>(index)];
}

MapCell* AOIMap::cellOf(int32_t col, int32_t row)
{
    if (col < 0 || row < 0 || col >= cols || row >= rows)
        return nullptr;
    return &cells[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)];
}
