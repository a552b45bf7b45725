/*
 * Counts each connection's messages in fixed time windows. For a message id setSlot has to come
 * before setLimit, which stores period and limit under the slot, not the id; check then follows
 * the same path. Ids given the same slot therefore share one limit and one counter.
 */
#include "server/link/PkLimit.h"

#include <cstdlib>
#include <new>

void PkLimit::Free::operator()(void* p) const
{
    std::free(p);
}

PkLimit::PkLimit()
    : mWindowStart(
          static_cast<int32_t*>(std::calloc(static_cast<std::size_t>(kConnections) * kSlots, sizeof(int32_t)))),
      mCounter(static_cast<int8_t*>(std::calloc(static_cast<std::size_t>(kConnections) * kSlots, sizeof(int8_t))))
{
    if (!mWindowStart || !mCounter)
        throw std::bad_alloc();
}

PkLimit::~PkLimit() = default;

bool PkLimit::setSlot(int messageId, int slot)
{
    if (messageId < 0 || messageId >= kMessageIds || slot < 1 || slot >= kSlots)
        return false;
    std::lock_guard<std::mutex> lock(mLock);
    mSlotOf[messageId] = static_cast<int16_t>(slot);
    return true;
}

bool PkLimit::setLimit(int messageId, int period, int limit)
{
    if (messageId < 0 || messageId >= kMessageIds)
        return false;
    std::lock_guard<std::mutex> lock(mLock);
    const int slot = mSlotOf[messageId];
    if (slot <= 0)
        return false;
    mPeriod[slot] = static_cast<int8_t>(period);
    mLimit[slot] = static_cast<int8_t>(limit);
    return true;
}

PkLimit::Result PkLimit::check(int fd, int messageId, int64_t nowSeconds)
{
    if (fd < 0 || fd >= kConnections || messageId < 0 || messageId >= kMessageIds)
        return PK_ID_NOT_CG;
    std::lock_guard<std::mutex> lock(mLock);
    const int slot = mSlotOf[messageId];
    // Slot 0 is the zeroed table's mark for an id without a slot.
    if (slot <= 0)
        return PK_ID_NOT_CG;
    if (mLimit[slot] <= 0)
        return FIXING;
    if (mPeriod[slot] <= 0)
        return PASS;
    const std::size_t at = static_cast<std::size_t>(fd) * kSlots + static_cast<std::size_t>(slot);
    const int32_t now = static_cast<int32_t>(nowSeconds);
    // With start 100, period 5 and limit 3, three messages pass in seconds 100 to 104 and a fourth
    // is TOO_FAST without prolonging the window; second 105 opens a new one.
    if (static_cast<int64_t>(mWindowStart[at]) + mPeriod[slot] > now) {
        if (mCounter[at] >= mLimit[slot])
            return TOO_FAST;
        ++mCounter[at];
        return PASS;
    }
    mWindowStart[at] = now;
    mCounter[at] = 1;
    return PASS;
}
