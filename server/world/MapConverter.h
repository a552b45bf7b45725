#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/world/AOIMap.h"

// Turns a client map grid (column-major records of 12 or 14 bytes behind a
// 52-byte header) into a flags-only server map file of 48 x 32 tiles: a
// cell is blocked when its first or third value is negative.
class MapConverter {
public:
    static constexpr size_t kSourceHeaderSize = 52;
    static constexpr int kShortRecord = 12;
    static constexpr int kLongRecord = 14;
    // The largest source that can make a map: the most cells a map may have,
    // in long records.
    static constexpr int64_t kMaxSourceSize = kSourceHeaderSize + AOIMap::kMaxCells * kLongRecord;

    // False, with the reason in why and nothing in out, for a source without
    // cells or too short for the cells its header announces.
    static bool convert(const std::vector<uint8_t>& source, std::vector<uint8_t>& out, std::string* why);
};
