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

    // Decodes one pair code of table 1..31 from the top bits of `window`
    // (Mp3BitReader::window) as (x << 4) | y and adds the code's length to
    // `length`; -1 when the bits match no code word. Sign and escape bits
    // are left to the caller.
    int decodePair(uint64_t window, int table, int& length) const { return decode(window, mPairRoot[table], length); }
    // Count-1 table A: the four values v, w, x, y as a 4-bit number.
    int decodeQuadA(uint64_t window, int& length) const { return decode(window, mQuadRoot, length); }

private:
    struct Code {
        uint32_t bits;
        int length;
        int symbol;
    };

    static const uint32_t kLeaf = 0x80000000u;

    Mp3Huffman();
    int build(const std::vector<Code>& codes, int consumed, int width);
    // Inline: it runs once per code word, the inner loop of Layer III.
    int decode(uint64_t window, int root, int& length) const
    {
        const uint32_t* entries = mEntries.data();
        int width = int(entries[root]);
        const uint32_t* level = entries + root + 1;
        for (;;) {
            uint32_t entry = level[window >> (64 - width)];
            if (entry & kLeaf) {
                length += int((entry >> 16) & 0xFF);
                return int(entry & 0xFFFF);
            }
            if (entry == 0) {
                return -1;
            }
            window <<= width;
            length += width;
            width = int(entry >> 24);
            level = entries + (entry & 0xFFFFFF);
        }
    }

    // Entry: 0 = no code; bit 31 set = leaf (bits 16..23 the length used at
    // this level, low 16 bits the symbol); otherwise bits 24..30 the next
    // level's width and the low 24 bits its offset.
    std::vector<uint32_t> mEntries;
    int mPairRoot[32] = {};
    int mQuadRoot = 0;
};
