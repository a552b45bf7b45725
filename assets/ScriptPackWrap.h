#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The wrapping of script packs: the whole pack is passed through a byte
// substitution, compressed, and substituted again. The table is its own
// inverse, so wrapping and unwrapping apply the same substitution.
class ScriptPackWrap {
public:
    static uint8_t substitute(uint8_t b);

    static bool wrap(const std::vector<uint8_t>& pack, std::vector<uint8_t>& wrapped);
    // The unwrapped pack is at most limit bytes.
    static bool unwrap(const uint8_t* data, size_t size, std::vector<uint8_t>& pack, size_t limit);
};
