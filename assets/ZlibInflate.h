#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One-shot zlib helpers (window bits 15) for pack records, script packs and
// the pack writer. Inflation output is capped so that a tiny record cannot
// expand into all of memory; the engine passes the platform's inflate cap,
// the one its uncompress keeps, so one setting bounds every inflation.
class ZlibInflate {
public:
    // True only for a complete, well-formed stream that fits within limit.
    static bool inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit);

    // Default compression level, as the platform's compress.
    static bool deflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
};
