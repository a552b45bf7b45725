#pragma once

#include <cstddef>
#include <cstdint>

// The message format both ends of the client-server link share: every
// message is one frame of [u16 length][u16 message id][payload], 16-bit fields
// little-endian, the length counting the 4-byte header. A packet the client
// flushes may hold several frames; each packet from the server holds one.
struct LinkFrame {
    static constexpr std::size_t kHeaderSize = 4;
    // The server accepts 4 to 1028 bytes per frame.
    static constexpr std::size_t kMinLength = kHeaderSize;
    static constexpr std::size_t kMaxLength = 1028;
    static constexpr std::size_t kMaxClientPayload = kMaxLength - kHeaderSize;
    // Frames towards the client carry up to this many payload bytes.
    static constexpr std::size_t kMaxServerPayload = 40960;
    static constexpr std::size_t kMaxServerFrame = kHeaderSize + kMaxServerPayload;

    enum class Scan {
        COMPLETE,  // a whole frame of `length` bytes is there
        PARTIAL,   // the header or the body is not all there yet
        INVALID,   // the length field is outside kMinLength..kMaxLength
    };

    uint16_t length = 0;
    uint16_t messageId = 0;

    // Reads the header at data; PARTIAL when fewer than kHeaderSize bytes are
    // available or the frame's body is not all there.
    static Scan scan(const uint8_t* data, std::size_t available, LinkFrame& header);

    // Writes the header into out (kHeaderSize bytes).
    static void writeHeader(uint8_t* out, uint16_t length, uint16_t messageId);
};
