#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class AOIMap;

// The server's map file: a 24-byte header, then one record per cell, row by
// row (only the flags byte in flags-only form).
class MapFile {
public:
    static constexpr size_t kHeaderSize = 24;

    // Fills map from the bytes of a file. Cells past the end of a short file
    // read as zero; a header that is short or whose sizes make no usable grid
    // fails with the reason in why. A grid that cannot be allocated throws
    // GridAllocFailure.
    static bool read(const uint8_t* data, size_t size, bool flagsOnly, AOIMap& map, std::string* why);
    static std::vector<uint8_t> write(const AOIMap& map);
};
