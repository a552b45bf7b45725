#pragma once

#include <cstdint>
#include <vector>

#include "audio/Mp3BitReader.h"

// Table-driven decoder for the Layer III code tables: a first lookup on
// the next bits resolves short codes at once, longer codes walk one or two
// further small tables. Built once from the code lists.
class Mp3Huffman {
public:
    static const Mp3Huffman& instance();

    // Decodes one pair code of table 1..31 as (x << 4) | y; -1 when the bits
    // match no code word. Sign and escape bits are left to the caller.
    int decodePair(Mp3BitReader& reader, int table) const { return decode(reader, mPairRoot[table]); }
    // Count-1 table A: the four values v, w, x, y as a 4-bit number.
    int decodeQuadA(Mp3BitReader& reader) const { return decode(reader, mQuadRoot); }

private:
    struct Code {
        uint32_t bits;
        int length;
        int symbol;
    };

    Mp3Huffman();
    int build(const std::vector<Code>& codes, int consumed, int width);
    int decode(Mp3BitReader& reader, int root) const;

    // Entry: 0 = no code; bit 31 set = leaf (bits 16..23 the length used at
    // this level, low 16 bits the symbol); otherwise bits 24..30 the next
    // level's width and the low 24 bits its offset.
    std::vector<uint32_t> mEntries;
    int mPairRoot[32] = {};
    int mQuadRoot = 0;
};
