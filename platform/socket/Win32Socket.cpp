#include "platform/socket/Win32Socket.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/QXScheduler.h"
#include "core/QXWeakRef.h"
#include "link/LinkFrame.h"
#include "link/LinkPeer.h"

namespace {

// How long a link thread sleeps at most before it looks at connected again.
constexpr std::chrono::milliseconds kLongestWait{100};

}  // namespace

Win32Socket::Win32Socket(std::shared_ptr<LinkPeer> peer) : mPeer(std::move(peer)) {}

Win32Socket::~Win32Socket()
{
    close();
    freeAll(mOutgoing);
    freeAll(mIncoming);
}

void Win32Socket::freeAll(PacketRing<SocketPacket>& ring)
{
    while (!ring.empty()) {
        delete[] ring.readSlot().data;
        ring.pop();
    }
}

bool Win32Socket::linkThreadsRunning() const
{
    return mThreadsRunning.load(std::memory_order_acquire) > 0;
}

void Win32Socket::connect(const std::string& host, int port)
{
    std::printf("connect: %s, %d\n", host.c_str(), port);
    std::fflush(stdout);
    mHost = host;
    mPort = port;
    // One pair of link threads per socket, and one socket per server end.
    if (isConnected() || !mPeer || !mPeer->attach())
        return;
    mCloseRequested.store(false, std::memory_order_relaxed);
    connected.store(true, std::memory_order_release);
    mThreadsRunning.store(2, std::memory_order_release);
    mSendThread = std::thread(&Win32Socket::sendLoop, this);
    mRecvThread = std::thread(&Win32Socket::recvLoop, this);
    QXEvent event(this, QXEvent::CONNECT);
    QXWeakRef<QXEventDispatcher> self(this);
    dispatch(&event);
    if (self.get() && isConnected() && QXScheduler::instance())
        QXScheduler::instance()->addAnimatable(this);
}

void Win32Socket::close()
{
    if (!isConnected())
        return;
    // The threads go first: after the joins nothing else reads or writes
    // the rings, and no frame is half copied.
    connected.store(false, std::memory_order_release);
    mOutgoingQueued.notify();
    mIncomingRoom.notify();
    mPeer->cancel();
    if (mSendThread.joinable())
        mSendThread.join();
    if (mRecvThread.joinable())
        mRecvThread.join();
    mPeer->detach();
    freeAll(mIncoming);
    freeAll(mOutgoing);
    mCloseRequested.store(false, std::memory_order_relaxed);
    if (QXScheduler::instance())
        QXScheduler::instance()->removeAnimatable(this);
    mPeer->closeConnect(100);
    QXEvent event(this, QXEvent::CLOSE);
    dispatch(&event);
}

void Win32Socket::flush()
{
    const uint32_t length = sendBuffer.getPosition();
    if (length == 0 || length > kSendCapacity || mOutgoing.full())
        return;
    SocketPacket& packet = mOutgoing.writeSlot();
    packet.data = new uint8_t[length];
    std::memcpy(packet.data, sendBuffer.data(), length);
    packet.length = static_cast<int>(length);
    sendBuffer.setPosition(0);
    mOutgoing.push();
    mOutgoingQueued.notify();
}

void Win32Socket::advance(float ms)
{
    if (mCloseRequested.load(std::memory_order_acquire)) {
        close();
        return;
    }
    QXWeakRef<QXEventDispatcher> self(this);
    // Only what was waiting when the frame's turn began, and nothing started
    // once the budget has passed: a server that sends faster than the
    // listeners read refills the ring meanwhile, and the frame (with the
    // window's close and a stop signal) would never end.
    const int waiting = mIncoming.size();
    const auto started = std::chrono::steady_clock::now();
    for (int delivered = 0; delivered < waiting && isConnected() && !mIncoming.empty(); ++delivered) {
        if (delivered > 0 && std::chrono::steady_clock::now() - started >= kDeliveryBudget)
            break;
        SocketPacket packet = mIncoming.readSlot();
        mIncoming.pop();
        mIncomingRoom.notify();
        if (!packet.data || packet.length <= 0) {
            delete[] packet.data;
            break;
        }
        // Frames are at most a header and 40960 bytes: they always fit.
        const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(packet.length), kReceiveCapacity);
        std::memcpy(receiveBuffer.data(), packet.data, length);
        receiveBuffer.setLength(length);
        receiveBuffer.setPosition(0);
        delete[] packet.data;
        QXEvent event(this, QXEvent::SOCKET_DATA);
        dispatch(&event);
        // A listener may close or delete the socket.
        if (!self.get())
            return;
    }
}

void Win32Socket::sendLoop()
{
    while (isConnected()) {
        if (mOutgoing.empty()) {
            mOutgoingQueued.waitUntil([this] { return !mOutgoing.empty() || !isConnected(); }, kLongestWait);
            continue;
        }
        SocketPacket packet = mOutgoing.readSlot();
        mOutgoing.pop();
        if (!packet.data || packet.length <= 0) {
            delete[] packet.data;
            break;
        }
        // Each packet stands alone: bytes the server's parser does not take
        // (a frame cut short, a bad length, a cancel) go with their packet,
        // so the packets after it arrive whole.
        int sent = 0;
        while (sent < packet.length) {
            const int taken = mPeer->pushRecvData(packet.data + sent, packet.length - sent);
            if (taken <= 0)
                break;
            sent += taken;
        }
        delete[] packet.data;
    }
    mThreadsRunning.fetch_sub(1, std::memory_order_acq_rel);
}

void Win32Socket::recvLoop()
{
    int empty = 0;
    while (isConnected()) {
        const int length = mPeer->popSendPacket();
        if (length <= 0) {
            if (++empty >= kMaxEmptyResults || !isConnected()) {
                mCloseRequested.store(true, std::memory_order_release);
                break;
            }
            continue;
        }
        empty = 0;
        // The frame waits in the link buffer until the main thread makes
        // room; only a close ends the wait, and drops it with the rest.
        while (mIncoming.full() && isConnected())
            mIncomingRoom.waitUntil([this] { return !mIncoming.full() || !isConnected(); }, kLongestWait);
        if (!isConnected())
            break;
        SocketPacket& packet = mIncoming.writeSlot();
        packet.data = new uint8_t[static_cast<size_t>(length)];
        std::memcpy(packet.data, mPeer->linkBuffer(), static_cast<size_t>(length));
        packet.length = length;
        mIncoming.push();
    }
    mThreadsRunning.fetch_sub(1, std::memory_order_acq_rel);
}
