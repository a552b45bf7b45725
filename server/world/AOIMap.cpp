#include "server/world/AOIMap.h"

namespace {

int64_t ceilDiv(int64_t a, int64_t b)
{
    return (a + b - 1) / b;
}

}  // namespace

bool AOIMap::validSize(int32_t width, int32_t height, int16_t tileWidth, int16_t tileHeight)
{
    if (tileWidth <= 0 || tileHeight <= 0)
        return false;
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    return ceilDiv(width, tileWidth) * ceilDiv(height, tileHeight) <= kMaxCells;
}

bool AOIMap::resize(int32_t newWidth, int32_t newHeight, int16_t newTileWidth, int16_t newTileHeight)
{
    if (!validSize(newWidth, newHeight, newTileWidth, newTileHeight))
        return false;
    width = newWidth;
    height = newHeight;
    tileWidth = newTileWidth;
    tileHeight = newTileHeight;
    cols = static_cast<int32_t>(ceilDiv(width, tileWidth));
    rows = static_cast<int32_t>(ceilDiv(height, tileHeight));
    cells.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), MapCell{});
    return true;
}

int32_t AOIMap::cellIndexAt(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || tileWidth <= 0 || tileHeight <= 0)
        return -1;
    const int32_t col = x / tileWidth;
    const int32_t row = y / tileHeight;
    if (col >= cols || row >= rows)
        return -1;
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
