#pragma once

#include <cstdint>

#include "link/LinkFrame.h"

// One message on its way from the client (or a close notice) to the
// server's logic; the entry of the receive and control rings.
struct RecvMsg {
    static constexpr int kCapacity = static_cast<int>(LinkFrame::kMaxClientPayload);
    // Message id of a close notice; its reason is data[0].
    static constexpr int kCloseNotice = 1;

    uint8_t data[kCapacity];
    int32_t length;
    // Where the message decoders read next; 0 when queued.
    int32_t readPos;
    int32_t msgId;
    int32_t fd;
    uint64_t seq;
};
