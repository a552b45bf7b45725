/*
 * Builds small PNG files in memory and checks which of them PngChunks::lengthsFit accepts. Each
 * case starts from a fresh signature and IHDR, then adds, cuts or alters bytes. The verdict turns
 * on whether the chunks' stated lengths fit the bytes present, so the data itself is filler.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win32/PngChunks.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Highest byte first, as PNG stores its numbers: 13 becomes 00 00 00 0D.
void append32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// A chunk whose stated length may differ from the data it carries; the check
// value is not looked at by the scan and is left zero.
void appendChunk(Bytes& out, const char* type, uint32_t stated, const std::string& data)
{
    append32(out, stated);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    append32(out, 0);
}

Bytes signature()
{
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
}

}  // namespace

TEST(PngChunks, AChunkLongerThanTheBytesLeftIsRefused)
{
    struct Case {
        const char* what;
        Bytes bytes;
        bool fits;
    };
    const std::string ihdr(13, '\1');
    auto base = [&] {
        Bytes b = signature();
        appendChunk(b, "IHDR", 13, ihdr);
        return b;
    };
    std::vector<Case> cases;
    {
        Bytes b = base();
        appendChunk(b, "IDAT", 3, "abc");
        appendChunk(b, "IEND", 0, "");
        cases.push_back({"a whole file", b, true});
        // An empty chunk is 4 bytes of length, 4 of type and 4 of check value, so this removes
        // exactly the IEND.
        b.resize(b.size() - 12);
        cases.push_back({"a file cut at a chunk's end", b, true});
        Bytes trailing = b;
        appendChunk(trailing, "IEND", 0, "");
        trailing.push_back(0xFF);
        cases.push_back({"bytes after IEND", trailing, true});
    }
    for (const char* kind : {"sPLT", "tEXt", "zTXt", "iTXt", "eXIf", "IDAT"}) {
        Bytes b = base();
        // States about 1.9 billion bytes where four follow. The kinds differ only in name, so the
        // refusal must not depend on the type.
        append32(b, 0x73737373u);
        b.insert(b.end(), kind, kind + 4);
        b.insert(b.end(), {'s', 's', 's', 's'});
        cases.push_back({kind, b, false});
    }
    {
        Bytes b = base();
        // Seven bytes follow the type, three of data and four of check value, where 4 + 4 = 8 are
        // needed. Comparing the stated 4 with the bytes left, without the check value, would miss
        // this.
        appendChunk(b, "tEXt", 4, "abc");  // one byte short of its stated length
        cases.push_back({"one byte short", b, false});
        Bytes huge = base();
        appendChunk(huge, "tEXt", 0x80000000u, "");
        cases.push_back({"past 2^31", huge, false});
        Bytes header = base();
        // Keeps the signature, the length, the type and only 4 of the 13 data bytes.
        header.resize(8 + 12);
        cases.push_back({"IHDR cut inside", header, false});
        Bytes other = base();
        other[1] = 'X';
        cases.push_back({"not a PNG", other, false});
    }
    for (const Case& c : cases)
        EXPECT_EQ(PngChunks::lengthsFit(c.bytes.data(), c.bytes.size()), c.fits) << c.what;
    EXPECT_FALSE(PngChunks::lengthsFit(nullptr, 0));
}
