#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/world/MapCell.h"

// A tile map of the server: a grid of cells over a pixel area.
class AOIMap {
public:
    // Bounds a map must keep: cells stay addressable with 32-bit indices,
    // the zone grid's counts fit their 16-bit fields, and a hostile header
    // cannot ask for gigabytes.
    static constexpr int32_t kMaxDimension = 1 << 24;
    static constexpr int64_t kMaxCells = int64_t(1) << 22;
    // A scene divides its map into zones of this many pixels a side. Every
    // zone holds a sentinel object with an id of its own, so the zone count
    // a map asks for is bounded too: a few tiles of 32,767 pixels would
    // otherwise make a scene of a million zones, taking every object id and
    // most of a gigabyte. The bound lets every map _NewMap can make (at most
    // about 21,000 zones) and every map of common tiles within the cell bound.
    // A one-zone scene keeps its zone size when its map is made again, so
    // the re-grid is held to the same bound (AOI::newMap).
    static constexpr int32_t kZoneSize = 800;
    static constexpr int64_t kMaxZones = int64_t(1) << 15;
    static constexpr int16_t kNewTileWidth = 48;
    static constexpr int16_t kNewTileHeight = 32;

    struct PresetObject {
        int32_t a;
        int16_t b;
        int16_t c;
    };

    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    int16_t tileWidth = 0;
    int16_t tileHeight = 0;
    int32_t cols = 0;
    int32_t rows = 0;
    std::vector<MapCell> cells;
    std::vector<PresetObject> presetObjects;
    int32_t headerWord1 = 0;
    int32_t headerWord2 = 0;
    int16_t headerShort1 = 0;
    int16_t headerShort2 = 0;
    bool flagsOnly = false;

    // Why a header's sizes make no usable grid (tiles not positive, an area
    // not positive or beyond the bounds above); empty when they do.
    static std::string sizeProblem(int32_t width, int32_t height, int16_t tileWidth, int16_t tileHeight);
    static bool validSize(int32_t width, int32_t height, int16_t tileWidth, int16_t tileHeight)
    {
        return sizeProblem(width, height, tileWidth, tileHeight).empty();
    }
    // The zones of kZoneSize pixels that cover the area.
    static int64_t zoneCount(int32_t width, int32_t height);
    // Sets the sizes (checked as validSize does) and a zero-filled grid. The
    // map is unchanged when the sizes are refused or the grid cannot be
    // allocated (GridAllocFailure).
    bool resize(int32_t width, int32_t height, int16_t tileWidth, int16_t tileHeight);

    // The cell index of a pixel position; -1 when it has none.
    int32_t cellIndexAt(int32_t x, int32_t y) const;
    const MapCell* cellAt(int32_t x, int32_t y) const;
    // The cell of a column and row; null outside the grid.
    MapCell* cellOf(int32_t col, int32_t row);
};
