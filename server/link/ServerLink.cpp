#include "server/link/ServerLink.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

void sleepOneMilli()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int64_t steadyMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ServerLink::Sizes ServerLink::sizesFor(int n)
{
    // A negative n has no meaning; it gets the defaults, like 0.
    if (n <= 0)
        return {500, 500, 2000};
    const int64_t wide = n;
    auto capped = [&](int64_t perUnit, int64_t most) { return static_cast<int>(std::min(wide * perUnit, most)); };
    return {capped(4096, kMaxReceiveEntries), capped(1024, kMaxControlEntries), capped(16384, kMaxSendEntries)};
}

ServerLink::ServerLink() = default;
ServerLink::~ServerLink() = default;

bool ServerLink::attach()
{
    bool expected = false;
    if (!mAttached.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return false;
    mCancelled.store(false, std::memory_order_release);
    return true;
}

void ServerLink::cancel()
{
    mCancelled.store(true, std::memory_order_release);
    mSendQueued.notify();
    mReceiveRoom.notify();
}

void ServerLink::detach()
{
    mAttached.store(false, std::memory_order_release);
}

bool ServerLink::waitRingsReady()
{
    while (!ringsReady()) {
        if (cancelled())
            return false;
        sleepOneMilli();
    }
    return true;
}

void ServerLink::print(const char* format, ...)
{
    std::lock_guard<std::mutex> lock(mRunLock);
    va_list args;
    va_start(args, format);
    std::vfprintf(mOut, format, args);
    va_end(args);
    std::fflush(mOut);
}

void ServerLink::wakeServer()
{
    std::lock_guard<std::mutex> lock(mRunLock);
    if (mWake)
        mWake();
}

int64_t ServerLink::serverTime() const
{
    return steadyMillis() - mServerTimeOrigin;
}

void ServerLink::serveRun(FILE* out, std::function<void()> wake, int64_t serverTimeOrigin)
{
    std::lock_guard<std::mutex> lock(mRunLock);
    mOut = out ? out : stdout;
    mWake = std::move(wake);
    mServerTimeOrigin = serverTimeOrigin;
}

void ServerLink::endRun()
{
    std::lock_guard<std::mutex> lock(mRunLock);
    mOut = stdout;
    mWake = nullptr;
}

bool ServerLink::initQueues(int n)
{
    if (ringsReady())
        return true;
    const Sizes sizes = sizesFor(n);
    auto receive = std::make_unique<PacketRing<RecvMsg>>(sizes.receive);
    auto control = std::make_unique<PacketRing<RecvMsg>>(sizes.control);
    auto send = std::make_unique<PacketRing<SendPacket>>(sizes.send);
    if (!receive->valid() || !control->valid() || !send->valid())
        return false;
    mReceive = std::move(receive);
    mControl = std::move(control);
    mSend = std::move(send);
    // Publishes the ring pointers to the link threads.
    mRingsReady.store(true, std::memory_order_release);
    return true;
}

int ServerLink::pushRecvData(const uint8_t* data, int length)
{
    if (!data || length <= 0 || !waitRingsReady())
        return 0;
    int taken = 0;
    bool queued = false;
    while (length - taken >= static_cast<int>(LinkFrame::kHeaderSize)) {
        const uint8_t* frame = data + taken;
        LinkFrame header;
        const LinkFrame::Scan scan = LinkFrame::scan(frame, static_cast<std::size_t>(length - taken), header);
        if (scan == LinkFrame::Scan::INVALID) {
            // The frames before the bad one were sent first: they become
            // visible before the close notice, so the dispatch, which takes
            // what it sees by stamp, never finds the notice alone.
            if (queued) {
                mReceive->publish();
                wakeServer();
                queued = false;
            }
            print("invalid msg len: %d\n", header.length);
            closeConnect(BAD_LENGTH);
            break;
        }
        if (scan == LinkFrame::Scan::PARTIAL)
            break;
        const int messageId = static_cast<int16_t>(header.messageId);
        const PkLimit::Result verdict = mPkLimit.check(kLocalFd, messageId, static_cast<int64_t>(std::time(nullptr)));
        if (verdict != PkLimit::PASS) {
            if (verdict == PkLimit::TOO_FAST)
                print("PkLimit::TOO_FAST %d %d %d\n", kLocalFd, messageId, static_cast<int>(serverTime()));
            else if (verdict == PkLimit::FIXING)
                print("PkLimit::FIXING\n");
            else
                print("PkLimit::PK_ID_NOT_CG\n");
            taken += header.length;
            continue;
        }
        // A full ring keeps the frame with the caller and waits for room,
        // so the client's bytes are never dropped for being early.
        while (mReceive->full()) {
            if (queued) {
                mReceive->publish();
                wakeServer();
                queued = false;
            }
            if (cancelled())
                return taken;
            mReceiveRoom.waitUntil([this] { return !mReceive->full() || cancelled(); }, kLongestWait);
        }
        mReceive->releaseDrained(kReceiveReleaseBytes);
        RecvMsg& entry = mReceive->writeSlot();
        const int payload = header.length - static_cast<int>(LinkFrame::kHeaderSize);
        std::memcpy(entry.data, frame + LinkFrame::kHeaderSize, static_cast<std::size_t>(payload));
        entry.length = payload;
        entry.readPos = 0;
        entry.msgId = messageId;
        entry.fd = kLocalFd;
        entry.seq = mSequence.fetch_add(1, std::memory_order_acq_rel) + 1;
        mReceive->stage();
        queued = true;
        taken += header.length;
    }
    if (queued) {
        mReceive->publish();
        wakeServer();
    }
    return taken;
}

bool ServerLink::closeConnect(int reason)
{
    if (!ringsReady())
        return false;
    print("CloseConnect reason: %d\n", reason);
    {
        std::lock_guard<std::mutex> lock(mControlLock);
        if (mControl->full()) {
            print("fk CloseConnect\n");
            return false;
        }
        RecvMsg& entry = mControl->writeSlot();
        entry.data[0] = static_cast<uint8_t>(reason & 0xFF);
        entry.length = 1;
        entry.readPos = 0;
        entry.fd = kLocalFd;
        entry.msgId = RecvMsg::kCloseNotice;
        entry.seq = mSequence.fetch_add(1, std::memory_order_acq_rel) + 1;
        mControl->push();
    }
    wakeServer();
    return true;
}

int ServerLink::popSendPacket()
{
    if (!waitRingsReady())
        return 0;
    for (;;) {
        while (mSend->empty()) {
            if (cancelled())
                return 0;
            mSendQueued.waitUntil([this] { return !mSend->empty() || cancelled(); }, kLongestWait);
        }
        const SendPacket& packet = mSend->readSlot();
        // Packets for every client were only queued while connection 0 had
        // an object (queueSend).
        const bool forLocal = packet.count == SendPacket::kEveryone || packet.names(kLocalFd);
        mSendQueuedBytes.fetch_sub(sendCost(packet), std::memory_order_acq_rel);
        if (!forLocal) {
            // Nobody here wants it: it goes, and the wait goes on.
            mSend->pop();
            continue;
        }
        const int length = std::max(0, std::min(packet.length, SendPacket::kPayloadCapacity));
        const int frameLength = length + static_cast<int>(LinkFrame::kHeaderSize);
        LinkFrame::writeHeader(mLinkBuffer, static_cast<uint16_t>(frameLength),
                               static_cast<uint16_t>(packet.msgId & 0xFFFF));
        std::memcpy(mLinkBuffer + LinkFrame::kHeaderSize, packet.payload, static_cast<std::size_t>(length));
        mSend->pop();
        return frameLength;
    }
}

const RecvMsg* ServerLink::peekNext()
{
    mNextRing = nullptr;
    if (!ringsReady())
        return nullptr;
    // The control ring first: an entry seen there was queued after every
    // receive entry its producer published before it, which the load of
    // the receive ring then sees too. In the other order a notice could be
    // taken while the frames stamped before it were still out of sight.
    const bool haveControl = !mControl->empty();
    const bool haveReceive = !mReceive->empty();
    if (haveReceive && haveControl)
        mNextRing = mReceive->readSlot().seq < mControl->readSlot().seq ? mReceive.get() : mControl.get();
    else if (haveReceive)
        mNextRing = mReceive.get();
    else if (haveControl)
        mNextRing = mControl.get();
    return mNextRing ? &mNextRing->readSlot() : nullptr;
}

void ServerLink::popNext()
{
    if (mNextRing)
        mNextRing->pop();
    if (mNextRing == mReceive.get())
        mReceiveRoom.notify();
    mNextRing = nullptr;
}

SendPacket* ServerLink::sendSlot()
{
    if (!ringsReady())
        return nullptr;
    // The send ring's entries are about 49 KB: a link that sends a packet now
    // and then would otherwise make the whole ring resident (about 100 MB at
    // the default size), a slot at a time.
    mSend->releaseDrained(kSendReleaseBytes);
    if (mSend->full() || sendQueuedBytes() + SendPacket::kPayloadCapacity + kSendEntryOverhead > kMaxSendQueuedBytes)
        return nullptr;
    return &mSend->writeSlot();
}

int64_t ServerLink::sendCost(const SendPacket& packet)
{
    return std::max(0, std::min(packet.length, SendPacket::kPayloadCapacity)) + kSendEntryOverhead;
}

void ServerLink::queueSend()
{
    // A packet for every client is decided when it is sent: with nobody on
    // connection 0 it reaches no one, so it is not queued at all.
    if (mSend->writeSlot().count == SendPacket::kEveryone && !mLocalBound.load(std::memory_order_acquire))
        return;
    // Counted before the receive thread can take it.
    mSendQueuedBytes.fetch_add(sendCost(mSend->writeSlot()), std::memory_order_acq_rel);
    mSend->push();
    mSendQueued.notify();
}
