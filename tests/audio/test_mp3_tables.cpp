// The Layer III code tables: every table is a complete prefix code, and
// every code word of every table means the same pair to libmpg123.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Mp3CraftedFrames.h"
#include "Mp3TestSupport.h"
#include "audio/Mp3HuffmanTables.h"

namespace {

const int kTables[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24};

std::string codeString(uint32_t code, int length)
{
    std::string s;
    for (int i = length - 1; i >= 0; --i) {
        s.push_back(((code >> i) & 1) ? '1' : '0');
    }
    return s;
}

TEST(Mp3HuffmanTables, EveryTableIsACompletePrefixCode)
{
    for (int t : kTables) {
        const Mp3PairTable& table = Mp3HuffmanTables::pair(t);
        ASSERT_NE(table.codes, nullptr) << t;
        int entries = table.size * table.size;
        // Kraft sum in units of 2^-19, the longest code length.
        uint64_t kraft = 0;
        std::vector<std::string> words;
        for (int i = 0; i < entries; ++i) {
            ASSERT_GE(table.lengths[i], 1);
            ASSERT_LE(table.lengths[i], 19);
            ASSERT_LT(table.codes[i], 1u << table.lengths[i]);
            kraft += uint64_t(1) << (19 - table.lengths[i]);
            words.push_back(codeString(table.codes[i], table.lengths[i]));
        }
        EXPECT_EQ(kraft, uint64_t(1) << 19) << "table " << t;
        std::sort(words.begin(), words.end());
        for (size_t i = 0; i + 1 < words.size(); ++i) {
            EXPECT_NE(words[i + 1].compare(0, words[i].size(), words[i]), 0)
                << "table " << t << ": " << words[i] << " is a prefix of " << words[i + 1];
        }
    }
    EXPECT_EQ(Mp3HuffmanTables::pair(4).codes, nullptr);
    EXPECT_EQ(Mp3HuffmanTables::pair(14).codes, nullptr);
    EXPECT_EQ(Mp3HuffmanTables::pair(23).linbits, 13);
    EXPECT_EQ(Mp3HuffmanTables::pair(31).linbits, 13);
}

std::vector<uint8_t> withSilence(std::vector<uint8_t> frame)
{
    std::vector<uint8_t> silent = silentLayer3Frame();
    for (int i = 0; i < 2; ++i) {
        frame.insert(frame.end(), silent.begin(), silent.end());
    }
    return frame;
}

// One frame per code word, decoded by both decoders: a code word that the
// reference reads differently changes the output or its bit count.
TEST(Mp3HuffmanTables, EveryCodeWordDecodesLikeReference)
{
    for (int t : kTables) {
        const Mp3PairTable& table = Mp3HuffmanTables::pair(t);
        int mismatches = 0;
        for (int x = 0; x < table.size; ++x) {
            for (int y = 0; y < table.size; ++y) {
                int i = x * table.size + y;
                std::vector<uint8_t> bytes = withSilence(pairLayer3Frame(t, x, y, table.codes[i], table.lengths[i]));
                Mp3Pcm reference = referenceDecode(bytes);
                Mp3Pcm decoded = engineDecode(bytes);
                Mp3Difference d = comparePcm(decoded.samples, reference.samples);
                if (reference.frames() != decoded.frames() || d.maxAbs > 1) {
                    ADD_FAILURE() << "table " << t << " pair (" << x << ", " << y << ")";
                    if (++mismatches > 5) {
                        break;
                    }
                }
            }
        }
    }
}

// Escape bits: values beyond 15 in every escape width.
TEST(Mp3HuffmanTables, EscapedValuesDecodeLikeReference)
{
    for (int t = 16; t < 32; ++t) {
        const Mp3PairTable& table = Mp3HuffmanTables::pair(t);
        int largest = 15 + (1 << table.linbits) - 1;
        const int values[][2] = {{15, 0}, {largest, 1}, {16, largest}, {largest, largest}};
        for (const auto& v : values) {
            int x = std::min(v[0], 15);
            int y = std::min(v[1], 15);
            int i = x * 16 + y;
            // A gain that puts the largest value near a tenth of full scale.
            double magnitude = std::pow(double(largest), 4.0 / 3.0);
            int gain = 210 + int(std::lround(4.0 * std::log2(0.1 / magnitude)));
            std::vector<uint8_t> bytes =
                withSilence(pairLayer3Frame(t, v[0], v[1], table.codes[i], table.lengths[i], gain));
            Mp3Pcm reference = referenceDecode(bytes);
            Mp3Pcm decoded = engineDecode(bytes);
            ASSERT_EQ(reference.frames(), decoded.frames());
            Mp3Difference d = comparePcm(decoded.samples, reference.samples);
            EXPECT_LE(d.maxAbs, 1) << "table " << t << " values " << v[0] << ", " << v[1];
        }
    }
}

}  // namespace
