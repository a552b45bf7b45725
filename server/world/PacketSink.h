#pragma once

struct SendPacket;

// Where the world's packets go: the send ring's free entry, and handing it
// over. The link's send ring in a server run; a recorder in tests and
// benchmarks.
class PacketSink {
public:
    virtual ~PacketSink() = default;
    // The entry to encode into; null when the ring is full.
    virtual SendPacket* sendSlot() = 0;
    // Hands over the entry sendSlot gave.
    virtual void queueSend() = 0;
};
