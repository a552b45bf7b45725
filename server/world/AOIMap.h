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

    // Whether a header's sizes make a usable grid (positive tiles, a
    // positive area within the bounds above).
    static bool validSize(int32_t width, int32_t height, int16_t tileWidth, int16_t tileHeight);
    // Sets the sizes (checked as validSize does) and a zero-filled grid.
    bool resize(int32_t width, int32_t height, int16_t tileWidth, int16_t tileHeight);

    // The cell index of a pixel position; -1 when it has none.
    int32_t cellIndexAt(int32_t x, int32_t y) const;
    const MapCell* cellAt(int32_t x, int32_t y) const;
    // The cell of a column and row; null outside the grid.
    MapCell* cellOf(int32_t col, int32_t row);
};
