#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One-shot zlib helpers (window bits 15) for pack records, script packs and
// the pack writer. Inflation output is capped so that a tiny record cannot
// expand into all of memory.
class ZlibInflate {
public:
    static constexpr size_t kDefaultLimit = size_t(512) << 20;

    // True only for a complete, well-formed stream that fits within limit.
    static bool inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit = kDefaultLimit);

    // Default compression level, as the platform's compress.
    static bool deflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
};
