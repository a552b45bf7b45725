#pragma once

#include <cstdint>

// A periodic timer that fires when at least its period has passed since it
// last fired. Its first check only starts it, so it first fires one period
// later; missed periods do not accumulate.
class IntervalTimer {
public:
    explicit IntervalTimer(int64_t periodMicros) : mPeriod(periodMicros) {}

    // True when the timer fires at now; elapsed receives the microseconds
    // since the previous firing (or since the first check).
    bool check(int64_t now, int64_t* elapsed = nullptr);

    int64_t period() const { return mPeriod; }
    // When the timer fires at the earliest; before its first check it must
    // be checked at once.
    int64_t nextDue(int64_t now) const { return mStarted ? mLast + mPeriod : now; }

private:
    int64_t mPeriod;
    int64_t mLast = 0;
    bool mStarted = false;
};
