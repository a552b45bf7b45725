#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "link/LinkFrame.h"

namespace {

struct ScanCase {
    std::vector<uint8_t> bytes;
    LinkFrame::Scan expected;
    uint16_t length;
    uint16_t messageId;
};

}  // namespace

TEST(LinkFrame, ScanTellsWholeFramesFromPartialAndInvalidOnes)
{
    const ScanCase cases[] = {
        // Header alone: a frame of 4 bytes with an empty payload.
        {{0x04, 0x00, 0x2C, 0x01}, LinkFrame::Scan::COMPLETE, 4, 300},
        // Two payload bytes, then the start of the next frame.
        {{0x06, 0x00, 0x01, 0x00, 0xAA, 0xBB, 0x04}, LinkFrame::Scan::COMPLETE, 6, 1},
        // The header says 6 bytes; only 5 arrived.
        {{0x06, 0x00, 0x01, 0x00, 0xAA}, LinkFrame::Scan::PARTIAL, 6, 1},
        // Not even a header yet.
        {{0x06, 0x00, 0x01}, LinkFrame::Scan::PARTIAL, 0, 0},
        {{}, LinkFrame::Scan::PARTIAL, 0, 0},
        // Lengths outside 4..1028 are never frames, however many bytes follow.
        {{0x03, 0x00, 0x01, 0x00, 0x00}, LinkFrame::Scan::INVALID, 3, 1},
        {{0x05, 0x04, 0x01, 0x00}, LinkFrame::Scan::INVALID, 1029, 1},
        {{0xFF, 0xFF, 0x01, 0x00}, LinkFrame::Scan::INVALID, 65535, 1},
    };
    for (const ScanCase& c : cases) {
        LinkFrame header;
        EXPECT_EQ(LinkFrame::scan(c.bytes.data(), c.bytes.size(), header), c.expected) << c.bytes.size() << " bytes";
        if (c.expected != LinkFrame::Scan::PARTIAL || c.bytes.size() >= LinkFrame::kHeaderSize) {
            EXPECT_EQ(header.length, c.length);
            EXPECT_EQ(header.messageId, c.messageId);
        }
    }
}

TEST(LinkFrame, LargestFrameIsWholeAtItsLastByte)
{
    std::vector<uint8_t> frame(LinkFrame::kMaxLength, 0);
    LinkFrame::writeHeader(frame.data(), static_cast<uint16_t>(LinkFrame::kMaxLength), 7);
    LinkFrame header;
    EXPECT_EQ(LinkFrame::scan(frame.data(), frame.size() - 1, header), LinkFrame::Scan::PARTIAL);
    EXPECT_EQ(LinkFrame::scan(frame.data(), frame.size(), header), LinkFrame::Scan::COMPLETE);
    EXPECT_EQ(header.messageId, 7);
}

TEST(LinkFrame, HeaderIsWrittenLittleEndian)
{
    uint8_t out[LinkFrame::kHeaderSize] = {};
    LinkFrame::writeHeader(out, 0x040E, 0x012C);
    EXPECT_EQ(out[0], 0x0E);
    EXPECT_EQ(out[1], 0x04);
    EXPECT_EQ(out[2], 0x2C);
    EXPECT_EQ(out[3], 0x01);
}
