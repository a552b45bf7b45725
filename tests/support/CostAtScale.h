#pragma once

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Cost against what a holder has: each form of a call timed on a holder of
// n items and on one of 4n. A walk of the holder per call takes four times
// as long at 4n; a lookup through an index takes about the same. Each
// figure is the quickest of several runs of a batch of calls, in this
// thread's processor time, with the runs on the two holders taken in turn,
// so that a loaded machine (or a core taken away for a while) weighs on
// both alike.
namespace costatscale {

// The growth from n to 4n a cost may show and still be counted flat: a
// logarithm adds a little, cache misses on the larger holder a little more;
// a walk shows four.
constexpr double kMostGrowth = 2.5;
// A difference between the two below this, for a batch, is the machine's
// noise (a cache line missed on the larger holder): a walk of thousands of
// items a call, for a batch of dozens of calls, costs far more.
constexpr double kNoiseSeconds = 20e-6;

inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One form of a call on one holder: batch() makes the calls (timed),
// restore() puts the holder back as it was (not timed).
struct Form {
    std::string name;
    std::function<void()> batch;
    std::function<void()> restore = [] {};
};

// The figures of one form at n and at 4n, printed for the log.
struct Costs {
    std::string form;
    double small = 0;
    double large = 0;
    bool flat() const { return large < small * kMostGrowth || large - small < kNoiseSeconds; }
    std::string text() const
    {
        char line[200];
        std::snprintf(line, sizeof line, "%s: %.1f us at n, %.1f us at 4n (%.1fx)", form.c_str(), small * 1e6,
                      large * 1e6, small > 0 ? large / small : 0.0);
        return line;
    }
};

// Times the forms of the holder of n (small) and of 4n (large), the same
// forms in the same order, and expects each to cost about the same on both.
inline void expectFlat(const std::vector<Form>& small, const std::vector<Form>& large, int runs = 5)
{
    ASSERT_EQ(small.size(), large.size());
    std::vector<Costs> costs(small.size());
    for (std::size_t i = 0; i < small.size(); ++i)
        costs[i] = {small[i].name, 1e30, 1e30};
    auto time = [](const Form& form) {
        const double started = threadSeconds();
        form.batch();
        const double took = threadSeconds() - started;
        form.restore();
        return took;
    };
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < small.size(); ++i) {
            if (run % 2 == 0) {
                costs[i].small = std::min(costs[i].small, time(small[i]));
                costs[i].large = std::min(costs[i].large, time(large[i]));
            } else {
                costs[i].large = std::min(costs[i].large, time(large[i]));
                costs[i].small = std::min(costs[i].small, time(small[i]));
            }
        }
    }
    for (const Costs& c : costs) {
        std::printf("%s\n", c.text().c_str());
        EXPECT_TRUE(c.flat()) << c.text();
    }
}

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

// The forms of list, batch calls each; the list has the same length after
// each form's restore. The list must outlive the forms.
inline std::vector<Form> sequenceForms(SequenceOps& list, int batch = 48)
{
    std::vector<Form> out;
    const struct {
        const char* name;
        int (*at)(int count);
        bool back;
    } places[] = {{"front", [](int) { return 0; }, false},
                  {"middle", [](int count) { return count / 2; }, false},
                  {"back", [](int count) { return count - 1; }, true}};
    for (const auto& place : places) {
        const std::string where = list.name + " " + place.name;
        auto at = place.at;
        const bool back = place.back;
        SequenceOps* l = &list;
        auto refill = [l, at, back, batch] {
            for (int k = 0; k < batch; ++k)
                l->addFresh(back ? -1 : at(l->count() + 1));
        };
        auto takeOut = [l, at, batch] {
            for (int k = 0; k < batch; ++k)
                l->remove(l->at(at(l->count())));
        };
        // A removal by item, the list refilled at the same place after.
        out.push_back({where + " remove", takeOut, refill});
        out.push_back({where + " index", [l, at, batch, where] {
                           int found = 0;
                           for (int k = 0; k < batch; ++k)
                               found += l->indexOf(l->at(at(l->count()))) >= 0;
                           EXPECT_EQ(found, batch) << where;
                       }});
        // An insert at the place, taken out again after.
        out.push_back({where + " insert", refill, takeOut});
    }
    return out;
}

// Appends the forms of more to forms.
inline void append(std::vector<Form>& forms, std::vector<Form> more)
{
    forms.insert(forms.end(), more.begin(), more.end());
}

}  // namespace costatscale
