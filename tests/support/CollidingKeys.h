#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Keys a hostile file could hold against a table that finds them through an
// unseeded std::hash: n texts "<prefix><hex>" whose hash, xor mixed, falls in
// the first `window` of `slots` slots, so that a table of that size keeps
// them all in one run that every insert and lookup walks. The std::hash is
// the build's own, as anyone who has the engine can compute.
inline std::vector<std::string> collidingKeys(std::size_t n, std::size_t slots, uint64_t mixed = 0,
                                              const char* prefix = "k", std::size_t window = 256)
{
    std::vector<std::string> keys;
    keys.reserve(n);
    char text[48];
    for (unsigned long i = 0; keys.size() < n; ++i) {
        const int size = std::snprintf(text, sizeof text, "%s%lx", prefix, i);
        const std::string_view key(text, static_cast<std::size_t>(size));
        const uint64_t hash = static_cast<uint64_t>(std::hash<std::string_view>()(key)) ^ mixed;
        if ((hash & (slots - 1)) < window)
            keys.emplace_back(key);
    }
    return keys;
}

// The slots an index of this engine takes for n entries at three quarters
// full, the size a parse reserves up front.
inline std::size_t indexSlotsFor(std::size_t n)
{
    std::size_t slots = 16;
    while (slots * 3 < n * 4)
        slots *= 2;
    return slots;
}
