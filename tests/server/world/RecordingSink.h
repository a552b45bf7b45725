/*
 * The sender fills the one slot that sendSlot() lends it, and queueSend() copies that slot into
 * packets, so earlier records stay intact when the slot is filled again.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "server/link/SendPacket.h"
#include "server/world/PacketSink.h"

// Keeps a copy of every packet handed over, in order; can play a full ring.
class RecordingSink : public PacketSink {
public:
    struct Packet {
        int msgId;
        std::vector<uint8_t> payload;
        std::vector<int> targets;

        // The offset counts bytes from the start of the payload and is not checked: at + 4 must
        // not pass its end.
        int32_t i32(size_t at) const
        {
            int32_t value = 0;
            std::memcpy(&value, payload.data() + at, 4);
            return value;
        }
        int16_t i16(size_t at) const
        {
            int16_t value = 0;
            std::memcpy(&value, payload.data() + at, 2);
            return value;
        }
    };

    SendPacket* sendSlot() override { return full ? nullptr : mSlot.get(); }
    void queueSend() override
    {
        // Only length bytes and count targets are taken, so leftovers of a longer earlier packet
        // stay out of the record.
        Packet packet{mSlot->msgId, std::vector<uint8_t>(mSlot->payload, mSlot->payload + mSlot->length), {}};
        for (int i = 0; i < mSlot->count; ++i)
            packet.targets.push_back(mSlot->targets[i]);
        packets.push_back(std::move(packet));
    }

    bool full = false;
    std::vector<Packet> packets;

private:
    std::unique_ptr<SendPacket> mSlot{new SendPacket()};
};
