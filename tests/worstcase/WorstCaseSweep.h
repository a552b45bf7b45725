// The worst-case sweep's measure and judge: each generated input is loaded
// through the engine's own reader while the peak of live bytes (the
// allocator's count under the sanitizers; the resident high-water mark in
// Release) is measured, and judged against the total budget of its kind,
// the table docs/LIMITS.md mirrors ("Total budgets").
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace worstcase {

// What one input of a kind may make the engine hold at its peak: perUnit
// bytes for every unit of what sizes it, plus a constant, and never more than
// the ceiling (0 where nothing bounds the units: a product of two files'
// counts no total holds). A kind's cases are those whose name starts with
// its key (the longest key that fits decides).
struct Budget {
    const char* key;
    const char* sizedBy;
    double perUnit;
    double constantMb;
    double ceilingMb;

    std::size_t allowed(double units) const;
};

const std::vector<Budget>& budgets();
// Null when no key fits the name.
const Budget* budgetFor(const std::string& kind);

// The session totals: what a kind may make the engine hold with every
// instance the engine allows alive at once (the sounds that may play, the
// loader's slots, the kept files, the widgets of a layout), the table
// docs/LIMITS.md mirrors ("Session totals"). Their units are what the
// session is sized by: the distinct inputs (a file played 32 times counts
// once), at most what the engine's own totals let it keep.
const std::vector<Budget>& sessionTotals();
const Budget* sessionTotalFor(const std::string& kind);

// Keeps the lines a load prints (a refused file's IO_ERROR, one per file of
// a session) out of the test's output while it lives; a load that throws
// still gives standard output back, so the cases after it report.
class QuietStdout {
public:
    QuietStdout() { testing::internal::CaptureStdout(); }
    ~QuietStdout() { testing::internal::GetCapturedStdout(); }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;
};

// QX_WORSTCASE_SCALE: the long form's multiplier of every size (1 in ctest).
std::size_t scale();

// An input as a case's loader reads it (one file, or files bundled in the
// case's own form) and the units its budget counts (its bytes unless a
// case names a product: records times triangles, pixels a header claims).
struct Input {
    std::string data;
    double units = 0;
};

struct Outcome {
    bool loaded = false;
    // The most bytes live at once during the load, over what was live before.
    std::size_t peak = 0;
    // The largest single block among them (0 without the allocator's hooks).
    std::size_t largest = 0;
    double ms = 0;
    std::size_t bytes = 0;
    double units = 0;
};

using Load = std::function<bool(const std::string&)>;

// Loads one input, measured; the caller judges.
Outcome measure(const Input& input, const Load& load);

// One kind at sizes n and 4n (after an unmeasured load of n): both within
// the kind's budget, the peak growing at most half as much again as the
// units (growing faster than what sizes it is a fault whatever the budget),
// and the time at 4n under ten times the time at n (above a floor).
void sweep(const std::string& kind, std::size_t n, const std::function<std::string(std::size_t)>& make,
           const Load& load);
void sweepInputs(const std::string& kind, std::size_t n, const std::function<Input(std::size_t)>& make,
                 const Load& load);

// A kind repeated: make(count) gives the input of count instances and load
// holds all of them at once (loaded, played, downloaded, cloned, selected)
// before it lets them go, measured as one session. Once with one instance
// and once with atOnce, after an unmeasured single one: both within the
// kind's session total, and the time of atOnce at most two and a half times
// atOnce times the time of one (above a floor). Answers the larger session.
Outcome repeated(const std::string& kind, std::size_t atOnce, const std::function<Input(std::size_t)>& make,
                 const Load& load);

// One input at one size (a header claiming past the bounds, the largest
// file a bound allows), within its kind's budget.
Outcome once(const std::string& kind, const std::string& file, const Load& load);
Outcome onceInput(const std::string& kind, const Input& input, const Load& load);

}  // namespace worstcase
