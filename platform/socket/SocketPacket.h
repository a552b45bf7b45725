#pragma once

#include <cstdint>

// One packet between the socket's main-thread side and a link thread: the
// bytes (from array new) and their count. The ring hands over the pointer;
// whoever takes the packet from the ring frees it.
struct SocketPacket {
    uint8_t* data;
    int length;
};
