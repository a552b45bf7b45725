#pragma once

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>

// Cost against what a holder has: one form of a call timed on a holder of n
// items and on one of 4n. A walk of the holder per call takes four times as
// long at 4n; a lookup through an index takes about the same. Each figure is
// the quickest of several runs of a batch, in this thread's processor time,
// so that a loaded machine (or a core taken away for a while) does not make
// the larger holder look slower.
namespace costatscale {

// The growth from n to 4n a cost may show and still be counted flat: a
// logarithm adds a little, cache misses on the larger holder a little more;
// a walk shows four.
constexpr double kMostGrowth = 2.5;

inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The quickest of runs timings of batch(); between runs, restore() (not
// timed) puts the holder back as it was.
template <class Batch, class Restore>
double quickest(int runs, Batch batch, Restore restore)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const double started = threadSeconds();
        batch();
        best = std::min(best, threadSeconds() - started);
        restore();
    }
    return best;
}

// The figures of one form at n and at 4n, printed for the log.
struct Costs {
    std::string form;
    double small = 0;
    double large = 0;
    bool flat() const { return large < small * kMostGrowth; }
    std::string text() const
    {
        char line[200];
        std::snprintf(line, sizeof line, "%s: %.1f us at n, %.1f us at 4n (%.1fx)", form.c_str(), small * 1e6,
                      large * 1e6, small > 0 ? large / small : 0.0);
        return line;
    }
};

}  // namespace costatscale
