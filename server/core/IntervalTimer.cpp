/*
 * Restarts from the late check itself: period 100, last firing 0, checked at 250, next due 350.
 */
#include "server/core/IntervalTimer.h"

bool IntervalTimer::check(int64_t now, int64_t* elapsed)
{
    if (!mStarted) {
        mStarted = true;
        mLast = now;
        return false;
    }
    const int64_t passed = now - mLast;
    if (passed < mPeriod)
        return false;
    if (elapsed)
        *elapsed = passed;
    mLast = now;
    return true;
}
