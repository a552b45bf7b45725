/*
 * Inflates a record in two passes over the same input: the first discards its output and only
 * counts it, the second writes into a block of the counted size. advance() runs the step of the
 * current state until the budget is spent, the state is final or the block is still being taken.
 * Taking the block is the hand-over between the passes, and its result travels through mTaken when
 * a thread does it. Failures end in fail(), which drops both buffers.
 */
#include "assets/PackRecordInflater.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>
#include <system_error>

namespace {

constexpr size_t kScratch = 64 * 1024;

}  // namespace

PackRecordInflater::PackRecordInflater(std::shared_ptr<const QXByteArray> pack, size_t offset, uint32_t length,
                                       uint64_t room)
    : mPack(std::move(pack)), mOffset(offset), mLength(length), mRoom(room)
{
    mStream = std::make_unique<z_stream_s>();
    *mStream = z_stream_s{};
    // A length of zero fails before inflateInit2 runs, so mStreamOpen stays false and the
    // destructor skips inflateEnd.
    if (length == 0 || inflateInit2(mStream.get(), 15) != Z_OK) {
        fail(Failure::Damaged);
        return;
    }
    mStreamOpen = true;
}

PackRecordInflater::~PackRecordInflater()
{
    // The thread writes through this object, so it has to end before the members go; destroying a
    // std::thread that is still joinable would also terminate the process.
    joinTaker();
    if (mStreamOpen)
        inflateEnd(mStream.get());
}

void PackRecordInflater::joinTaker()
{
    if (mTaker.joinable())
        mTaker.join();
}

void PackRecordInflater::fail(Failure why)
{
    // The block may still be being taken: it goes once its thread is done.
    joinTaker();
    mState = State::Failed;
    mFailure = why;
    mOut.reset();
    mScratch.reset();
}

bool PackRecordInflater::takeBlock(bool wait)
{
    const uint32_t size = static_cast<uint32_t>(mCounted);
    try {
        mOut = std::make_unique<QXByteArray>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Turns a failed allocation into false, since an exception leaving a thread's function would
    // terminate the process.
    auto take = [](QXByteArray* out, uint32_t n) {
        try {
            return out->init(n);
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    if (wait || mCounted <= kTakenInline) {
        mTaken.store(take(mOut.get(), size) ? 1 : 2, std::memory_order_relaxed);
        return mTaken.load(std::memory_order_relaxed) == 1;
    }
    // Cleared before the thread starts, because a store after that could overwrite its answer.
    mTaken.store(0, std::memory_order_relaxed);
    try {
        mTaker = std::thread(
            [this, take, out = mOut.get(), size] { mTaken.store(take(out, size) ? 1 : 2, std::memory_order_release); });
    } catch (const std::system_error&) {
        // No thread to be had: taken here, in this step.
        mTaken.store(take(mOut.get(), size) ? 1 : 2, std::memory_order_relaxed);
        return mTaken.load(std::memory_order_relaxed) == 1;
    }
    // Says only that the taking has begun; stepFilling() learns from mTaken whether it worked.
    return true;
}

bool PackRecordInflater::blockReady(bool wait)
{
    if (mTaker.joinable()) {
        // Without wait, a block still being taken ends this advance() with the state left at
        // Filling, and a later step asks again.
        if (!wait && mTaken.load(std::memory_order_acquire) == 0)
            return false;
        mTaker.join();
    }
    return true;
}

bool PackRecordInflater::feed()
{
    const QXByteArray* pack = mPack.get();
    const uint8_t* bytes = pack ? pack->data() : nullptr;
    // The offset is compared before the subtraction, so one past the end is not mistaken for a
    // large remainder.
    if (!bytes || mOffset > pack->getLength() || pack->getLength() - mOffset < mLength)
        return false;
    mStream->next_in = const_cast<Bytef*>(bytes + mOffset + mConsumed);
    mStream->avail_in = static_cast<uInt>(std::min<uint64_t>(mLength - mConsumed, UINT_MAX));
    return true;
}

PackRecordInflater::State PackRecordInflater::advance(size_t slice, bool wait)
{
    // A slice of 0 counts as 1, so that the loop still tries a step.
    size_t budget = std::max<size_t>(slice, 1);
    while (budget > 0 && (mState == State::Counting || mState == State::Filling)) {
        if (!feed()) {
            fail(Failure::Damaged);
            break;
        }
        const bool more = mState == State::Counting ? stepCounting(budget, wait) : stepFilling(budget, wait);
        if (!more)
            break;
    }
    return mState;
}

bool PackRecordInflater::stepCounting(size_t& budget, bool wait)
{
    if (!mScratch) {
        try {
            mScratch.reset(new uint8_t[kScratch]);
        } catch (const std::bad_alloc&) {
            fail(Failure::OutOfMemory);
            return false;
        }
    }
    z_stream_s& stream = *mStream;
    const uInt inBefore = stream.avail_in;
    stream.next_out = mScratch.get();
    stream.avail_out = static_cast<uInt>(std::min(kScratch, budget));
    const int rc = ::inflate(&stream, Z_NO_FLUSH);
    const size_t got = std::min(kScratch, budget) - stream.avail_out;
    const size_t took = inBefore - stream.avail_in;
    mConsumed += took;
    mCounted += got;
    // Charges the larger of the two sides, so a step that reads much and yields little costs its
    // share too. Input is not capped by the budget, hence the inner min: 1500 bytes read on a
    // budget of 1000 leave 0 instead of wrapping around.
    budget -= std::min(budget, std::max(got, took));
    // Checked after each step, so the count passes the room by at most one scratch block, and none
    // of that output is kept.
    if (mCounted > mRoom) {
        fail(Failure::PastRoom);
        return false;
    }
    if (rc == Z_STREAM_END) {
        // The record's length is exact: bytes after its stream are damage,
        // and so is a record of nothing.
        if (mConsumed != mLength || mCounted == 0 || mCounted > QXByteArray::kMaxSize) {
            fail(Failure::Damaged);
            return false;
        }
        mScratch.reset();
        if (!takeBlock(wait)) {
            fail(Failure::OutOfMemory);
            return false;
        }
        // The second pass starts again at the record's first byte with the same stream; mCounted
        // stays as the size to fill.
        inflateReset(&stream);
        mConsumed = 0;
        mState = State::Filling;
        return true;
    }
    // No progress: the record ended before its stream did.
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || (got == 0 && took == 0)) {
        fail(Failure::Damaged);
        return false;
    }
    return true;
}

bool PackRecordInflater::stepFilling(size_t& budget, bool wait)
{
    if (!blockReady(wait))
        return false;
    // Relaxed is enough here: either this thread stored the value, or blockReady() has joined the
    // one that did.
    if (mTaken.load(std::memory_order_relaxed) != 1) {
        fail(Failure::OutOfMemory);
        return false;
    }
    z_stream_s& stream = *mStream;
    // Once the block is full, a byte of scratch lets the stream read its
    // end; a byte landing there is one past the size counted.
    uint8_t spare = 0;
    const uint64_t left = mCounted - mFilled;
    // With 100000 bytes counted and a budget of 65536 per call, the first step offers 65536 bytes
    // of room and the next 34464. If the stream's end is still unread then, a further step offers
    // the one spare byte.
    const size_t room = left == 0 ? 1 : static_cast<size_t>(std::min<uint64_t>({left, budget, UINT_MAX}));
    const uInt inBefore = stream.avail_in;
    stream.next_out = left == 0 ? &spare : mOut->data() + mFilled;
    stream.avail_out = static_cast<uInt>(room);
    const int rc = ::inflate(&stream, Z_NO_FLUSH);
    const size_t got = room - stream.avail_out;
    const size_t took = inBefore - stream.avail_in;
    mConsumed += took;
    budget -= std::min(budget, std::max<size_t>({got, took, 1}));
    if (left == 0 && got != 0) {
        fail(Failure::Damaged);
        return false;
    }
    mFilled += left == 0 ? 0 : got;
    if (rc == Z_STREAM_END) {
        // The record's bytes were read afresh in this pass, so both totals are compared again
        // rather than relied on from the counting.
        if (mFilled != mCounted || mConsumed != mLength) {
            fail(Failure::Damaged);
            return false;
        }
        mState = State::Done;
        return false;
    }
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || (got == 0 && took == 0)) {
        fail(Failure::Damaged);
        return false;
    }
    return true;
}
