/*
 * Converts frame headers byte by byte, so neither the host's byte order nor the buffer's alignment
 * matters.
 */
#include "link/LinkFrame.h"

LinkFrame::Scan LinkFrame::scan(const uint8_t* data, std::size_t available, LinkFrame& header)
{
    if (!data || available < kHeaderSize)
        return Scan::PARTIAL;
    header.length = static_cast<uint16_t>(data[0] | (data[1] << 8));
    header.messageId = static_cast<uint16_t>(data[2] | (data[3] << 8));
    // Checked before the body, so a length of 1029 is refused at once rather than awaited.
    if (header.length < kMinLength || header.length > kMaxLength)
        return Scan::INVALID;
    return available < header.length ? Scan::PARTIAL : Scan::COMPLETE;
}

void LinkFrame::writeHeader(uint8_t* out, uint16_t length, uint16_t messageId)
{
    // Low byte first: a length of 260 (0x0104) goes out as 04 01.
    out[0] = static_cast<uint8_t>(length & 0xFF);
    out[1] = static_cast<uint8_t>(length >> 8);
    out[2] = static_cast<uint8_t>(messageId & 0xFF);
    out[3] = static_cast<uint8_t>(messageId >> 8);
}
