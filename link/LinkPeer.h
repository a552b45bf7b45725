#pragma once

#include <cstdint>
#include <memory>

// The server's end of the in-process link, as the client socket's two link
// threads see it. The server has one client connection (number 0); a socket
// claims it on connect and gives it back once its threads have ended.
//
// Threads: attach, cancel and detach run on the client's main thread;
// pushRecvData on the socket's send thread, popSendPacket and linkBuffer on
// its receive thread; closeConnect on any of them.
class LinkPeer {
public:
    virtual ~LinkPeer() = default;

    // Claims connection 0 for one socket; false while another holds it.
    virtual bool attach() = 0;
    // Makes every wait of the attached socket's link threads return at once
    // (they answer 0) until the next attach.
    virtual void cancel() = 0;
    // Gives connection 0 back; only once both link threads have ended.
    virtual void detach() = 0;

    // Parses whole frames from the bytes and queues them for the server's
    // logic; answers how many bytes it took. Waits (until cancelled) while
    // no server has set up its queues and while the receive queue is full,
    // so only a partial frame at the end, an invalid length or a cancel
    // leave bytes behind.
    virtual int pushRecvData(const uint8_t* data, int length) = 0;
    // Waits for the next frame for the client and writes it into the link
    // buffer; answers its length, or 0 once cancelled.
    virtual int popSendPacket() = 0;
    // The frame popSendPacket wrote, valid until its next call.
    virtual const uint8_t* linkBuffer() const = 0;
    // Queues a close notice of connection 0 with the reason for the
    // server's logic; false when no server is listening or its queue is full.
    virtual bool closeConnect(int reason) = 0;
};

// How the client's socket finds the server's end: provided through the
// engine's modules by the library that implements the server link, so the
// socket needs no global to reach it.
struct LinkPeerService {
    std::shared_ptr<LinkPeer> peer;
};
