#pragma once

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// A holder's list reached through its own operations, for the forms every
// ordered list has: a removal by item, a lookup of an item's position and an
// insert, each at the front, in the middle and at the back.
struct SequenceOps {
    std::string name;
    std::function<int()> count;
    std::function<void*(int)> at;
    std::function<int(void*)> indexOf;
    // Adds a new item before position index (-1 appends).
    std::function<void(int)> addFresh;
    std::function<void(void*)> remove;
};

// The cost of kBatch calls of each form on list; the list has the same
// length after each form.
inline std::vector<Costs> sequenceCosts(SequenceOps& list, int batch = 48, int runs = 5)
{
    std::vector<Costs> out;
    const struct {
        const char* name;
        int (*at)(int count);
        bool back;
    } places[] = {{"front", [](int) { return 0; }, false},
                  {"middle", [](int count) { return count / 2; }, false},
                  {"back", [](int count) { return count - 1; }, true}};
    const int length = list.count();
    for (const auto& p : places) {
        const std::string where = list.name + " " + p.name;
        const bool back = p.back;
        out.push_back({where + " remove", quickest(
                                              runs,
                                              [&] {
                                                  for (int k = 0; k < batch; ++k)
                                                      list.remove(list.at(p.at(list.count())));
                                              },
                                              [&] {
                                                  for (int k = 0; k < batch; ++k)
                                                      list.addFresh(back ? -1 : p.at(list.count() + 1));
                                              })});
        int found = 0;
        out.push_back({where + " index", quickest(
                                             runs,
                                             [&] {
                                                 for (int k = 0; k < batch; ++k)
                                                     found += list.indexOf(list.at(p.at(list.count()))) >= 0;
                                             },
                                             [] {})});
        EXPECT_EQ(found, batch * runs) << where;
        out.push_back({where + " insert", quickest(
                                              runs,
                                              [&] {
                                                  for (int k = 0; k < batch; ++k)
                                                      list.addFresh(back ? -1 : p.at(list.count() + 1));
                                              },
                                              [&] {
                                                  for (int k = 0; k < batch; ++k)
                                                      list.remove(list.at(p.at(list.count())));
                                              })});
        EXPECT_EQ(list.count(), length) << where;
    }
    return out;
}

// Compares each form's cost on the holder of n (small) and of 4n (large).
inline void expectFlat(const std::vector<Costs>& small, const std::vector<Costs>& large)
{
    ASSERT_EQ(small.size(), large.size());
    for (std::size_t i = 0; i < small.size(); ++i) {
        const Costs c{small[i].form, small[i].small, large[i].small};
        std::printf("%s\n", c.text().c_str());
        EXPECT_TRUE(c.flat()) << c.text();
    }
}

}  // namespace costatscale
