#pragma once

#include <cstdint>
#include <cstring>

#include "server/link/SendPacket.h"

// Little-endian appends to a packet's payload; a value that does not fit is
// left out, as the message writers do.
class PacketWriter {
public:
    explicit PacketWriter(SendPacket& packet) : mPacket(packet) {}

    void bytes(const uint8_t* data, int length)
    {
        if (length <= 0 || mPacket.length + length > SendPacket::kPayloadCapacity)
            return;
        std::memcpy(mPacket.payload + mPacket.length, data, static_cast<size_t>(length));
        mPacket.length += length;
    }
    void i16(int32_t value) { put(static_cast<uint32_t>(value), 2); }
    void i32(int32_t value) { put(static_cast<uint32_t>(value), 4); }

private:
    void put(uint32_t value, int n)
    {
        if (mPacket.length + n > SendPacket::kPayloadCapacity)
            return;
        for (int i = 0; i < n; ++i)
            mPacket.payload[mPacket.length + i] = static_cast<uint8_t>(value >> (8 * i));
        mPacket.length += n;
    }

    SendPacket& mPacket;
};
