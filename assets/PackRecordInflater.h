#pragma once

#include "core/QXByteArray.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

struct z_stream_s;

// Inflates one pack record (a zlib stream of a known length) a slice at a
// time, so that a record of hundreds of megabytes is spread over many units
// of load work instead of stopping one frame for seconds. It first counts
// what the record inflates to in a scratch block, within a room fixed at the
// start (nothing the size of the output is taken for a record that passes
// it or is damaged), then inflates into a block of exactly that size. A
// large block is taken (and zeroed) on a thread of its own while the steps
// wait for it: at a millisecond or more a megabyte, it would be one long
// unit on the main thread.
//
// The record is read from the pack's bytes at every step, by offset: the
// bytes are shared with the inflater, and a buffer that moved meanwhile is
// found again (one that no longer holds the record is damage).
class PackRecordInflater {
public:
    enum class State { Counting, Filling, Done, Failed };
    enum class Failure { None, Damaged, PastRoom, OutOfMemory };

    PackRecordInflater(std::shared_ptr<const QXByteArray> pack, size_t offset, uint32_t length, uint64_t room);
    ~PackRecordInflater();
    PackRecordInflater(const PackRecordInflater&) = delete;
    PackRecordInflater& operator=(const PackRecordInflater&) = delete;

    // Inflates until about `slice` bytes went in or came out in this call,
    // or the record is done or failed, or its block is still being taken;
    // answers the state after.
    State step(size_t slice) { return advance(slice, false); }
    // The whole record at once.
    State run() { return advance(SIZE_MAX, true); }

    // Outputs up to this size are taken on the calling thread.
    static constexpr uint64_t kTakenInline = uint64_t(4) << 20;

    // Which bound set the room, for the line of a record that passes it.
    void setPastRoomReason(std::string why) { mPastRoomReason = std::move(why); }
    const std::string& pastRoomReason() const { return mPastRoomReason; }

    State state() const { return mState; }
    Failure failure() const { return mFailure; }
    uint32_t recordLength() const { return mLength; }
    // What the record inflates to (known once counted).
    uint64_t inflatedBytes() const { return mCounted; }
    // The inflated file, once Done (position 0, no url).
    std::unique_ptr<QXByteArray> take() { return std::move(mOut); }

private:
    State advance(size_t slice, bool wait);
    bool stepCounting(size_t& budget, bool wait);
    bool stepFilling(size_t& budget, bool wait);
    // Takes the output block (on a thread of its own when large); false
    // when it failed.
    bool takeBlock(bool wait);
    // Whether the block is ready to be filled (waiting for it if asked).
    bool blockReady(bool wait);
    void joinTaker();
    // Points the stream at the rest of the record; false when the pack's
    // bytes no longer hold it.
    bool feed();
    void fail(Failure why);

    std::shared_ptr<const QXByteArray> mPack;
    size_t mOffset;
    uint32_t mLength;
    uint64_t mRoom;
    std::string mPastRoomReason;
    State mState = State::Counting;
    Failure mFailure = Failure::None;
    std::unique_ptr<z_stream_s> mStream;
    bool mStreamOpen = false;
    // Record bytes the stream has taken so far in this pass.
    uint64_t mConsumed = 0;
    uint64_t mCounted = 0;
    uint64_t mFilled = 0;
    std::unique_ptr<uint8_t[]> mScratch;
    std::unique_ptr<QXByteArray> mOut;
    // The thread taking a large block: it writes only mOut's buffer and
    // mTaken, last, with release; the steps read mTaken with acquire and
    // touch mOut only once it is set and the thread joined.
    std::thread mTaker;
    std::atomic<int> mTaken{0};  // 0 taking, 1 taken, 2 failed
};
