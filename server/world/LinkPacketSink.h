#pragma once

#include "server/link/ServerLink.h"
#include "server/world/PacketSink.h"

// The world's packets on the link's send ring.
class LinkPacketSink : public PacketSink {
public:
    explicit LinkPacketSink(ServerLink& link) : mLink(link) {}
    SendPacket* sendSlot() override { return mLink.sendSlot(); }
    void queueSend() override { mLink.queueSend(); }

private:
    ServerLink& mLink;
};
