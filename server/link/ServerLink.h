#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "link/LinkFrame.h"
#include "link/LinkPeer.h"
#include "link/LinkSignal.h"
#include "link/PacketRing.h"
#include "server/link/PkLimit.h"
#include "server/link/RecvMsg.h"
#include "server/link/SendPacket.h"

// The server's end of the in-process link: the receive, control and send
// rings between the client's link threads and the logic loop, the frame
// parser with its rate limiter, and the link buffer the receive thread
// copies frames from. It outlives server runs (the rings are made once,
// by the first _SetServerInfo, and kept), so a restarted server finds the
// rings its client's threads already wait on.
//
// Threads: pushRecvData on the client's send thread, popSendPacket on its
// receive thread, closeConnect on any thread; everything else on the server
// thread. See docs/THREADS.md.
class ServerLink : public LinkPeer {
public:
    // Ring sizes for the n of _SetServerInfo. The send ring's entries are
    // about 49 KB each, so its size is capped.
    struct Sizes {
        int receive;
        int control;
        int send;
    };
    static constexpr int kMaxReceiveEntries = 64 * 4096;
    static constexpr int kMaxControlEntries = 64 * 1024;
    static constexpr int kMaxSendEntries = 16384;
    // How much of the send ring may have been written before the server
    // thread, finding the ring drained, gives its pages back.
    static constexpr std::size_t kSendReleaseBytes = 1 << 20;
    // The same for the receive ring, on the client's send thread: a flood
    // would otherwise leave every slot it went round resident.
    static constexpr std::size_t kReceiveReleaseBytes = 1 << 20;
    // What the packets waiting in the send ring may hold together: each
    // counts its payload and the two pages its fixed fields touch, so a
    // client that lags keeps at most this resident, whatever the ring's
    // size. The default ring of 2,000 entries stays within it.
    static constexpr int64_t kSendEntryOverhead = 2 * 4096;
    static constexpr int64_t kMaxSendQueuedBytes = int64_t(128) << 20;
    static int64_t sendCost(const SendPacket& packet);
    int64_t sendQueuedBytes() const { return mSendQueuedBytes.load(std::memory_order_acquire); }
    static Sizes sizesFor(int n);

    // The connection number of the one local client.
    static constexpr int kLocalFd = 0;
    enum CloseReason { CLIENT_CLOSED = 100, BAD_LENGTH = 102 };

    ServerLink();
    ~ServerLink() override;

    // LinkPeer, for the client's socket.
    bool attach() override;
    void cancel() override;
    void detach() override;
    int pushRecvData(const uint8_t* data, int length) override;
    int popSendPacket() override;
    const uint8_t* linkBuffer() const override { return mLinkBuffer; }
    bool closeConnect(int reason) override;

    // Server thread. Makes the rings on the first call; later calls keep
    // them (client threads may be using them). False when they could not
    // be allocated.
    bool initQueues(int n);
    bool ringsReady() const { return mRingsReady.load(std::memory_order_acquire); }
    PkLimit& pkLimit() { return mPkLimit; }

    // The running server: where the link's lines go, how an idle logic loop
    // is woken when a message arrives, and the origin of its server time (in
    // steady-clock milliseconds). Cleared when the run ends.
    void serveRun(FILE* out, std::function<void()> wake, int64_t serverTimeOrigin);
    void endRun();

    // Dispatch side (server thread): the oldest queued entry of the receive
    // and control rings, by stamp; null when both are empty. pop() takes it.
    const RecvMsg* peekNext();
    void popNext();
    // The stamp of the latest entry queued (or being queued) so far: entries
    // stamped after this call carry a larger one.
    uint64_t lastStamp() const { return mSequence.load(std::memory_order_acquire); }

    // Send side (server thread): the entry at the send ring's head to encode
    // into, or null when the ring is full or its waiting packets leave no
    // room for a largest one within kMaxSendQueuedBytes; queue() hands it
    // to the client.
    SendPacket* sendSlot();
    void queueSend();

    // Whether connection 0 has a bound object; a packet for every client
    // queued meanwhile reaches the local one. Server thread only.
    void setLocalBound(bool bound) { mLocalBound.store(bound, std::memory_order_release); }

    // What _SetServerInfo and _SetCrossServerInfo keep for the scripts' host.
    struct ServerInfo {
        int a = 0;
        int b = 0;
        std::string address;
        int c = 0;
    };
    ServerInfo serverInfo;

private:
    bool cancelled() const { return mCancelled.load(std::memory_order_acquire); }
    // Sleeps a millisecond at a time until the rings exist; false once cancelled.
    bool waitRingsReady();
    // The link threads' waits: woken by the server thread's queueSend and
    // popNext and by cancel, and bounded, so a waiting thread looks at the
    // cancel flag at least this often.
    static constexpr std::chrono::milliseconds kLongestWait{100};
    void print(const char* format, ...);
    void wakeServer();
    int64_t serverTime() const;

    std::atomic<bool> mRingsReady{false};
    std::unique_ptr<PacketRing<RecvMsg>> mReceive;
    std::unique_ptr<PacketRing<RecvMsg>> mControl;
    std::unique_ptr<PacketRing<SendPacket>> mSend;
    // sendCost of the packets queued and not yet taken by the receive thread.
    std::atomic<int64_t> mSendQueuedBytes{0};
    // The control ring has several producers (the client's main thread and
    // both link threads); they take turns.
    std::mutex mControlLock;
    std::atomic<uint64_t> mSequence{0};
    // The receive thread waits on mSendQueued for a packet to send, the send
    // thread on mReceiveRoom for room in a full receive ring.
    LinkSignal mSendQueued;
    LinkSignal mReceiveRoom;
    // Which ring peekNext found the entry in.
    PacketRing<RecvMsg>* mNextRing = nullptr;

    PkLimit mPkLimit;
    std::atomic<bool> mLocalBound{false};
    std::atomic<bool> mAttached{false};
    std::atomic<bool> mCancelled{false};

    std::mutex mRunLock;
    FILE* mOut = stdout;
    std::function<void()> mWake;
    int64_t mServerTimeOrigin = 0;

    // Written and read only by the client's receive thread.
    uint8_t mLinkBuffer[LinkFrame::kMaxServerFrame] = {};
};
