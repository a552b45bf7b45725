#pragma once

#include <cstdint>

// One Layer III pair code table: `size` x `size` entries in raster order of
// (x, y); `linbits` escape bits follow a value of 15.
struct Mp3PairTable {
    const uint16_t* codes;
    const uint8_t* lengths;
    int size;
    int linbits;
};

class Mp3HuffmanTables {
public:
    // Index 0..31 as written in the side information; unused indices give
    // a table with null codes.
    static const Mp3PairTable& pair(int index);
};
