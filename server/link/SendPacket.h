#pragma once

#include <cstdint>

#include "link/LinkFrame.h"

// One encoded message for clients; the entry of the send ring.
struct SendPacket {
    static constexpr int kPayloadCapacity = static_cast<int>(LinkFrame::kMaxServerPayload);
    static constexpr int kMaxTargets = 4096;
    // count of a packet for every connected client.
    static constexpr int16_t kEveryone = -1;

    uint8_t payload[kPayloadCapacity];
    int32_t length;
    int32_t msgId;
    int16_t targets[kMaxTargets];
    int16_t count;

    void clear(int messageId)
    {
        length = 0;
        msgId = messageId;
        count = 0;
    }
    // False once the list is full.
    bool addTarget(int fd)
    {
        if (count < 0 || count >= kMaxTargets)
            return false;
        targets[count++] = static_cast<int16_t>(fd);
        return true;
    }
    // The receivers, read up to count entries and up to the first negative.
    bool names(int fd) const
    {
        for (int i = 0; i < count; ++i) {
            if (targets[i] < 0)
                return false;
            if (targets[i] == fd)
                return true;
        }
        return false;
    }
};
