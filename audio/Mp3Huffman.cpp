/*
 * Flattens the Layer III code lists into one array of lookup levels, which decode walks. The
 * constructor gives each distinct pair table and the quad table a root level of 8 bits, and build
 * recurses for codes that do not fit. This happens on the first call of instance(); afterwards the
 * object is only read.
 */
#include "audio/Mp3Huffman.h"

#include <algorithm>
#include <map>

#include "audio/Mp3HuffmanTables.h"

namespace {

const int kRootBits = 8;
const int kSubBits = 6;
const uint8_t kQuadLengths[16] = {1, 4, 4, 5, 4, 6, 5, 6, 4, 5, 5, 6, 5, 6, 6, 6};
const uint8_t kQuadCodes[16] = {1, 5, 4, 5, 6, 5, 4, 4, 7, 3, 6, 0, 7, 2, 3, 1};

}  // namespace

const Mp3Huffman& Mp3Huffman::instance()
{
    static const Mp3Huffman huffman;
    return huffman;
}

Mp3Huffman::Mp3Huffman()
{
    mEntries.push_back(0);
    std::map<const uint16_t*, int> built;
    for (int t = 1; t < 32; ++t) {
        const Mp3PairTable& table = Mp3HuffmanTables::pair(t);
        if (!table.codes) {
            continue;
        }
        // Indices that point to the same code list share one set of levels, since linbits plays no
        // part in the lookup.
        auto found = built.find(table.codes);
        if (found != built.end()) {
            mPairRoot[t] = found->second;
            continue;
        }
        std::vector<Code> codes;
        for (int i = 0; i < table.size * table.size; ++i) {
            codes.push_back({table.codes[i], table.lengths[i], ((i / table.size) << 4) | (i % table.size)});
        }
        mPairRoot[t] = build(codes, 0, kRootBits);
        built[table.codes] = mPairRoot[t];
    }
    std::vector<Code> quad;
    for (int i = 0; i < 16; ++i) {
        quad.push_back({kQuadCodes[i], kQuadLengths[i], i});
    }
    mQuadRoot = build(quad, 0, kRootBits);
}

int Mp3Huffman::build(const std::vector<Code>& codes, int consumed, int width)
{
    // A header word with the width precedes each level's 1 << width entries.
    int header = int(mEntries.size());
    mEntries.push_back(uint32_t(width));
    int base = int(mEntries.size());
    mEntries.resize(mEntries.size() + (size_t(1) << width), 0);
    std::map<uint32_t, std::vector<Code>> longer;
    for (const Code& code : codes) {
        int rest = code.length - consumed;
        uint32_t restBits = code.bits & ((1u << rest) - 1);
        if (rest <= width) {
            // A short code fills every entry that begins with it: in an 8-bit level the 3-bit code
            // 101 takes entries 160 to 191.
            uint32_t first = restBits << (width - rest);
            for (uint32_t k = 0; k < (1u << (width - rest)); ++k) {
                mEntries[size_t(base) + first + k] = kLeaf | (uint32_t(rest) << 16) | uint32_t(code.symbol);
            }
        } else {
            longer[restBits >> (rest - width)].push_back(code);
        }
    }
    for (auto& group : longer) {
        int deepest = 0;
        for (const Code& code : group.second) {
            deepest = std::max(deepest, code.length - consumed - width);
        }
        // The recursion can reallocate mEntries, so levels are addressed by index, not by pointer.
        // A 19-bit code passes through levels of 8, 6 and 5 bits.
        int sub = build(group.second, consumed + width, std::min(deepest, kSubBits));
        // The link carries the child's width and points past its width word, straight at its
        // entries.
        mEntries[size_t(base) + group.first] = (uint32_t(mEntries[size_t(sub)]) << 24) | uint32_t(sub + 1);
    }
    return header;
}
