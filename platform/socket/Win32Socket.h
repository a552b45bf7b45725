#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/LinkSignal.h"
#include "link/PacketRing.h"
#include "platform/socket/QXSocket.h"
#include "platform/socket/SocketPacket.h"

class LinkPeer;

// The socket over the in-process link: connect starts a send thread (flushed
// packets to the server's parser) and a receive thread (the server's frames
// to the incoming ring); advance delivers the incoming packets on the main
// thread, a frame's worth at a time. close stops and joins both threads
// before it touches the rings, and a close the receive thread asks for
// happens on the main thread, at the next advance. The link threads sleep
// until the other end wakes them (or a bounded wait ends), and a full
// incoming ring holds the receive thread back instead of losing the
// server's frame.
class Win32Socket : public QXSocket {
public:
    static constexpr int kOutgoingCapacity = 200;
    // Room for more than a frame's worth of packets at 100,000 a second and
    // 60 frames a second, so a steady stream never waits for the main thread.
    static constexpr int kIncomingCapacity = 4096;
    // An advance starts no packet's SOCKET_DATA after this long; the rest
    // waits for the next frame.
    static constexpr std::chrono::milliseconds kDeliveryBudget{8};
    // Empty answers in a row from the server after which the link closes.
    static constexpr int kMaxEmptyResults = 5;

    // peer: the server's end; null makes a socket that never connects.
    explicit Win32Socket(std::shared_ptr<LinkPeer> peer);
    ~Win32Socket() override;

    void close() override;
    void connect(const std::string& host, int port) override;
    void flush() override;
    void advance(float ms) override;

    const std::string& getHost() const { return mHost; }
    int getPort() const { return mPort; }
    // Packets flushed and not yet taken by the send thread (main thread).
    int outgoingCount() const { return mOutgoing.size(); }
    // Packets from the server waiting for the next advance (main thread).
    int incomingCount() const { return mIncoming.size(); }
    // Whether either link thread is still running.
    bool linkThreadsRunning() const;

private:
    void sendLoop();
    void recvLoop();
    static void freeAll(PacketRing<SocketPacket>& ring);

    std::shared_ptr<LinkPeer> mPeer;
    std::thread mSendThread;
    std::thread mRecvThread;
    PacketRing<SocketPacket> mOutgoing{kOutgoingCapacity};
    PacketRing<SocketPacket> mIncoming{kIncomingCapacity};
    std::string mHost;
    int mPort = 0;
    // Set by the receive thread when the server stops answering; the main
    // thread closes.
    std::atomic<bool> mCloseRequested{false};
    std::atomic<int> mThreadsRunning{0};
    // flush wakes the send thread; advance wakes a receive thread that
    // waits for room; close wakes both.
    LinkSignal mOutgoingQueued;
    LinkSignal mIncomingRoom;
};
