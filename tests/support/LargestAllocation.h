#pragma once

#include "tests/support/PeakLiveBytes.h"

// The largest single allocation made since the last reset, kept by the one
// set of allocator hooks PeakLiveBytes installs (its reset and this one's
// are apart: a test may watch both windows). Without a sanitizer runtime
// (Release) nothing is observed: available() says so, and callers then
// check results only.
class LargestAllocation {
public:
    static bool available() { return PeakLiveBytes::available(); }
    static void reset() { PeakLiveBytes::resetLargest(); }
    static std::size_t get() { return PeakLiveBytes::largest(); }
};
