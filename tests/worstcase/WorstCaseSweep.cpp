#include "WorstCaseSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/support/PeakLiveBytes.h"

namespace worstcase {

namespace {

constexpr double kMb = 1024.0 * 1024.0;
// Below this the time of the larger size says nothing about growth.
constexpr double kTimeFloorMs = 100.0;
// Below this a peak says nothing about growth (a scratch block, a table).
// The resident mark counts pages, and a small load may fill pages an earlier
// one left in the allocator's lists, which nothing gives back: there the
// floor is higher.
std::size_t peakFloor()
{
    return PeakLiveBytes::available() ? std::size_t(1) << 20 : std::size_t(16) << 20;
}

// Without the sanitizer's allocator (the Release form) glibc keeps freed
// blocks below a threshold it raises by itself: a size timed again reuses
// pages its last load faulted in, while the larger size's blocks come fresh
// from the system each time, and a warm n against a cold 4n reads as growth
// past linear. There every load starts from memory given back instead (as
// PeakLiveBytes::reset leaves it, which the resident high-water mark is read
// against).
void report(const std::string& kind, const Outcome& o, const Budget* budget)
{
    const double allowed = budget ? static_cast<double>(budget->allowed(o.units)) / kMb : 0.0;
    std::printf("worst-case %-42s %12.0f units  %-7s peak %8.2f MB (budget %8.2f)  block %7.2f MB  %9.2f ms\n",
                kind.c_str(), o.units, o.loaded ? "loaded" : "refused", static_cast<double>(o.peak) / kMb, allowed,
                static_cast<double>(o.largest) / kMb, o.ms);
}

// The kind's budget, or a failure naming the kind that has none.
const Budget* judgeBudget(const std::string& kind)
{
    const Budget* budget = budgetFor(kind);
    EXPECT_NE(budget, nullptr) << "no total budget covers \"" << kind << "\"";
    return budget;
}

// The row of the table whose key is the longest that starts the name and
// ends at a word's end.
const Budget* longestKey(const std::vector<Budget>& table, const std::string& kind)
{
    const Budget* best = nullptr;
    std::size_t bestLength = 0;
    for (const Budget& budget : table) {
        const std::string key = budget.key;
        if (kind.size() < key.size() || kind.compare(0, key.size(), key) != 0)
            continue;
        const bool wordEnds = kind.size() == key.size() || !std::isalnum(static_cast<unsigned char>(kind[key.size()]));
        if (wordEnds && key.size() >= bestLength) {
            best = &budget;
            bestLength = key.size();
        }
    }
    return best;
}

void expectWithin(const std::string& kind, const Outcome& o, const Budget* budget, const char* what = "budget")
{
    if (!budget)
        return;
    const std::string ceiling =
        budget->ceilingMb > 0 ? ", at most " + std::to_string(budget->ceilingMb) + " MB" : std::string();
    EXPECT_LE(o.peak, budget->allowed(o.units))
        << kind << ": a peak of " << o.peak << " bytes for " << o.units << " units of " << budget->sizedBy
        << " is past its " << what << " (" << budget->perUnit << " bytes a unit plus " << budget->constantMb << " MB"
        << ceiling << ")";
}

}  // namespace

// The one table of total budgets; docs/LIMITS.md ("Total budgets") lists
// the same rows, and WorstCaseBudgets.TheLimitsPageListsTheSameBudgets holds
// the two together.
const std::vector<Budget>& budgets()
{
    static const std::vector<Budget> table = {
        // Documents and texts: the queue takes at most 16 MiB of either; a
        // document holds at most 2^20 elements and 2^21 attributes.
        {"xml", "bytes of the document", 24, 1, 192},
        {"config", "bytes of the text", 16, 1, 256},
        {"json", "bytes of the text", 40, 1, 300},
        {"layout", "bytes of the document", 48, 1, 768},
        {"particle", "bytes of the document", 16, 1, 256},
        {"effect", "bytes of the document", 16, 1, 256},
        {"story", "bytes of the document", 64, 1, 1024},
        {"story played", "bytes of the document", 128, 4, 2048},
        // Models: nothing bounds a file below the queue's 256 MiB.
        {"mesh", "bytes of the file", 24, 1, 6144},
        {"skeleton", "bytes of the file", 8, 1, 2048},
        // Pictures: the pixels a file may hold, then 2^26 pixels.
        {"png", "bytes of the file", 36000, 1, 300},
        {"png rows", "bytes of the file", 66048, 1, 520},
        {"jpeg", "bytes of coded data its scans hold", 5120, 1, 520},
        {"jpeg arithmetic", "bytes of coded data its scans hold", 327680, 1, 520},
        {"dds", "bytes of the file", 8.5, 1, 300},
        {"minimap", "bytes of the largest tile picture, of the minimap and of its samples", 2.5, 2, 710},
        // Worlds.
        {"map", "bytes of the file", 128, 1, 300},
        {"scene", "bytes of the file and of the terrain it describes", 1.5, 2, 400},
        {"terrain block", "bytes of the block and of the terrain it fills", 1.5, 2, 400},
        {"scene picking tree", "records times their meshes' collision triangles", 224, 8, 128},
        {"scene with its files", "bytes of the scene and the files it names", 192, 4, 3072},
        // Caches sized by a second file's count.
        {"skin cache by a skeleton's frames", "bytes of the mesh and of the skeleton", 64, 2, 2048},
        {"scene records by a mesh's chunks", "records times the chunks of their mesh", 1024, 4, 0},
        {"scene records lit by a mesh's vertices", "records times the vertices of their mesh", 24, 4, 0},
        {"effect with its particle files", "bytes of the effect and its particle files", 32, 2, 512},
        {"story with its roles and layouts", "bytes of the story and the files it names", 128, 4, 2048},
        {"layout with its pictures", "bytes of the layout and its pictures", 64, 2, 1024},
        // Packs and sounds.
        {"pack", "bytes of the pack", 24, 2, 512},
        {"pack record", "bytes of the pack and what its records inflate to", 1.25, 2, 340},
        {"mp3", "bytes of the file", 100, 1, 300},
        // Texts shown.
        {"text area", "bytes of the text", 24, 16, 208},
        {"rich text", "bytes of the text", 48, 24, 1024},
        // Downloads: what the codings make of the bytes that came, then the
        // file built of it (a text, at most 16 bytes a byte and two copies).
        {"download", "bytes received", 1152, 20, 768},
        // Server.
        {"server map", "bytes of the file (a header alone may claim 2^22 cells)", 16, 64, 128},
        {"server map made again", "cells the call asks for", 24, 8, 192},
        {"server objects", "objects given an id", 256, 1, 256},
        {"server database", "bytes of the file", 4608, 4, 300},
    };
    return table;
}

// The one table of session totals; docs/LIMITS.md ("Session totals") lists
// the same rows, held together by
// WorstCaseBudgets.TheLimitsPageListsTheSameBudgets.
const std::vector<Budget>& sessionTotals()
{
    static const std::vector<Budget> table = {
        // Sounds: 32 play at once; a file is decoded once for all of them,
        // and the PCM of every file is one total (512 MiB).
        {"sounds", "bytes of PCM of the files played (each once, at most the sounds' total) and of the files", 1.25, 2,
         3200},
        // The asset queue: 64 loader slots; the files it keeps and the
        // bodies on their way are one total (2 GiB); what files make past
        // their ratio comes from one allowance (4 MiB).
        {"kept files", "bytes of the files kept (at most the kept files' total) and of the one read past it", 1.25, 2,
         2600},
        {"downloads of documents",
         "bytes of the documents the queue may keep (64 a byte received, and the shared allowance)", 24, 112, 3072},
        {"packs",
         "bytes of the packs and of what their records may be kept as (64 a byte held, and the shared allowance)", 1.25,
         2, 2600},
        // Layouts: a document is read once for every layout that shows it
        // and every copy of what it built.
        {"layouts of one file", "bytes of the layout for every copy", 64, 2, 0},
        // Effects: every copy makes its own particle systems.
        {"effects of one file", "bytes of the effect and its particle files for every copy", 64, 2, 0},
        // Particle recordings: one a file, all of them one byte total
        // (256 MiB).
        {"particle recordings", "bytes the recordings may hold (at most their total) and of the files", 1.25, 2, 322},
        // Text areas: the highlight images are one pool for every input.
        {"text areas selected", "bytes of the texts", 24, 16, 2048},
    };
    return table;
}

std::size_t Budget::allowed(double units) const
{
    const double bytes = perUnit * units + constantMb * kMb;
    return static_cast<std::size_t>(ceilingMb > 0 ? std::min(bytes, ceilingMb * kMb) : bytes);
}

const Budget* budgetFor(const std::string& kind)
{
    return longestKey(budgets(), kind);
}

const Budget* sessionTotalFor(const std::string& kind)
{
    return longestKey(sessionTotals(), kind);
}

std::size_t scale()
{
    const char* text = std::getenv("QX_WORSTCASE_SCALE");
    const long value = text ? std::strtol(text, nullptr, 10) : 1;
    return value > 0 ? static_cast<std::size_t>(value) : 1;
}

Outcome measure(const Input& input, const Load& load)
{
    PeakLiveBytes::reset();
    const auto start = std::chrono::steady_clock::now();
    Outcome out;
    out.loaded = load(input.data);
    out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The input itself is the caller's; what counts is what the load adds.
    out.peak = PeakLiveBytes::get();
    out.largest = PeakLiveBytes::largest();
    out.bytes = input.data.size();
    out.units = input.units;
    return out;
}

void sweepInputs(const std::string& kind, std::size_t n, const std::function<Input(std::size_t)>& make,
                 const Load& load)
{
    const Budget* budget = judgeBudget(kind);
    n *= scale();
    const Input smallInput = make(n);
    const Input largeInput = make(4 * n);
    // What the first load of a process makes once (fonts, tables, caches a
    // later load reuses) is not what the input costs: a load of the smaller
    // size first, unmeasured, so that n and 4n compare like with like.
    load(smallInput.data);
    Outcome small = measure(smallInput, load);
    Outcome large = measure(largeInput, load);
    report(kind + " n", small, budget);
    report(kind + " 4n", large, budget);
    expectWithin(kind + " at n", small, budget);
    expectWithin(kind + " at 4n", large, budget);
    // Growing faster than what sizes it is a fault whatever the budget: the
    // peak at 4n may be half as large again as the units' growth allows.
    const double growth = small.units > 0 ? large.units / small.units : 4.0;
    EXPECT_LE(static_cast<double>(large.peak), 1.5 * growth * static_cast<double>(std::max(small.peak, peakFloor())))
        << kind << ": the peak grows faster than its units, " << small.peak << " bytes for " << small.units
        << " units at n, " << large.peak << " for " << large.units << " at 4n";
    const auto linear = [&] { return large.ms < 10.0 * std::max(small.ms, kTimeFloorMs / 10.0); };
    // A single timing on a busy machine (the other tests run beside this
    // one) can be off by a scheduler's slice: the best of three rounds
    // decides. A round times both sizes one after the other and is judged
    // as a pair: without the sanitizer, a size timed again reuses the pages
    // its last load had faulted in, so the least time of each size taken
    // apart compares a warm n with a cold 4n.
    for (int round = 0; round < 2 && large.ms > kTimeFloorMs && !linear(); ++round) {
        small.ms = measure(smallInput, load).ms;
        large.ms = measure(largeInput, load).ms;
    }
    if (large.ms > kTimeFloorMs) {
        EXPECT_TRUE(linear()) << kind << " grows past linear: " << small.ms << " ms at n, " << large.ms << " ms at 4n";
    }
}

void sweep(const std::string& kind, std::size_t n, const std::function<std::string(std::size_t)>& make,
           const Load& load)
{
    sweepInputs(
        kind, n,
        [&](std::size_t size) {
            Input input{make(size), 0};
            input.units = static_cast<double>(input.data.size());
            return input;
        },
        load);
}

Outcome repeated(const std::string& kind, std::size_t atOnce, const std::function<Input(std::size_t)>& make,
                 const Load& load)
{
    const Budget* total = sessionTotalFor(kind);
    EXPECT_NE(total, nullptr) << "no session total covers \"" << kind << "\"";
    const Input oneInput = make(1);
    const Input allInput = make(atOnce);
    // What the first instance of a process makes once is not the session's.
    load(oneInput.data);
    Outcome one = measure(oneInput, load);
    Outcome all = measure(allInput, load);
    const std::string times = " x" + std::to_string(atOnce);
    report(kind + " x1", one, total);
    report(kind + times, all, total);
    expectWithin(kind + " x1", one, total, "session total");
    expectWithin(kind + times, all, total, "session total");
    // Each instance may cost what one alone does, not more for the others
    // already there: the session's time grows at most as the sweep's sizes
    // may, two and a half times the count. The best of three rounds, each
    // timed as a pair.
    const double count = static_cast<double>(atOnce);
    const auto linear = [&] { return all.ms < 2.5 * count * std::max(one.ms, kTimeFloorMs / count); };
    for (int round = 0; round < 2 && all.ms > kTimeFloorMs && !linear(); ++round) {
        one.ms = measure(oneInput, load).ms;
        all.ms = measure(allInput, load).ms;
    }
    if (all.ms > kTimeFloorMs) {
        EXPECT_TRUE(linear()) << kind << ": " << atOnce << " at once took " << all.ms << " ms, one " << one.ms << " ms";
    }
    return all;
}

Outcome onceInput(const std::string& kind, const Input& input, const Load& load)
{
    const Budget* budget = judgeBudget(kind);
    const Outcome o = measure(input, load);
    report(kind, o, budget);
    expectWithin(kind, o, budget);
    return o;
}

Outcome once(const std::string& kind, const std::string& file, const Load& load)
{
    return onceInput(kind, Input{file, static_cast<double>(file.size())}, load);
}

}  // namespace worstcase
