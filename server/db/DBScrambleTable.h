#pragma once

#include <array>
#include <cstdint>

// The byte permutation that scrambles database files before and after
// compression. It only keeps the files from being read or edited as plain
// text by accident; it is not a secret. Changing it makes every existing
// database file unreadable.
class DBScrambleTable {
public:
    static const std::array<uint8_t, 256>& encode();
    static const std::array<uint8_t, 256>& decode();  // inverse of encode()
};
