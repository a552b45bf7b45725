/*
 * Converts script packs to and from their wrapped form: wrap substitutes, deflates and substitutes
 * again, and unwrap undoes those steps in reverse through the same table.
 */
#include "assets/ScriptPackWrap.h"

#include "core/ZlibInflate.h"

#include <array>

namespace {

// Pairs of bytes swapped with each other: an involution, so one table serves
// both directions.
constexpr std::array<uint8_t, 256> makeTable()
{
    std::array<uint8_t, 256> table{};
    // The counter is an int because a uint8_t would never reach 256. 0x41 maps to 0x1d, and 0x1d
    // back to 0x41.
    for (int b = 0; b < 256; ++b)
        table[b] = static_cast<uint8_t>(b ^ 0x5c);
    return table;
}

constexpr std::array<uint8_t, 256> kTable = makeTable();

}  // namespace

uint8_t ScriptPackWrap::substitute(uint8_t b)
{
    return kTable[b];
}

bool ScriptPackWrap::wrap(const std::vector<uint8_t>& pack, std::vector<uint8_t>& wrapped)
{
    std::vector<uint8_t> plain(pack.size());
    for (size_t i = 0; i < pack.size(); ++i)
        plain[i] = kTable[pack[i]];
    if (!ZlibInflate::deflate(plain.data(), plain.size(), wrapped))
        return false;
    for (uint8_t& b : wrapped)
        b = kTable[b];
    return true;
}

bool ScriptPackWrap::unwrap(const uint8_t* data, size_t size, std::vector<uint8_t>& pack, size_t limit)
{
    std::vector<uint8_t> compressed(data, data + size);
    for (uint8_t& b : compressed)
        b = kTable[b];
    // Substitution keeps the length, so the limit on the inflated bytes also bounds the final
    // pack.
    if (!ZlibInflate::inflate(compressed.data(), compressed.size(), pack, limit))
        return false;
    for (uint8_t& b : pack)
        b = kTable[b];
    return true;
}
