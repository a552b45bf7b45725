// The sweep's own measure and its table: the peak counts every block held
// at once (not the largest), and the budgets are the ones docs/LIMITS.md
// states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "WorstCaseSweep.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/PeakLiveBytes.h"

namespace {

// Blocks of a megabyte held together, then freed: what a load of many small
// allocations looks like to the measure. Touched, so that the pages are
// resident when the resident mark stands in for the allocator's count.
volatile char gSeen = 0;

void holdBlocks(int count)
{
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.emplace_back(new char[1 << 20]);
        std::memset(blocks.back().get(), i + 1, 1 << 20);
    }
    // Read back, so that no block can be left out as unused.
    for (const auto& block : blocks)
        gSeen = static_cast<char>(gSeen + block[(1 << 20) - 1]);
}

// The cells of a table row, trimmed ("| a | b |" gives a, b).
std::vector<std::string> cells(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream stream(line.substr(1));
    std::string cell;
    while (std::getline(stream, cell, '|')) {
        const auto first = cell.find_first_not_of(' ');
        const auto last = cell.find_last_not_of(' ');
        out.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    if (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

// A number of the page ("1,024"); "none" is a ceiling nothing sets (0).
double number(std::string text)
{
    if (text == "none")
        return 0;
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return std::stod(text);
}

}  // namespace

TEST(WorstCaseBudgets, ThePeakCountsEveryBlockHeldAtOnce)
{
    if (!PeakLiveBytes::measured())
        GTEST_SKIP() << "neither the allocator's hooks nor the resident high-water mark are there";
    // Pages, not bytes, without the hooks: what left the process while it
    // was measured (a buffer freed) is counted out, a page or two.
    const std::size_t slack = PeakLiveBytes::available() ? 0 : std::size_t(1) << 20;
    PeakLiveBytes::reset();
    holdBlocks(40);
    const std::size_t forty = PeakLiveBytes::get();
    EXPECT_GE(forty, (std::size_t(40) << 20) - slack);
    EXPECT_LT(forty, std::size_t(48) << 20);
    if (PeakLiveBytes::available()) {
        EXPECT_EQ(PeakLiveBytes::largest(), std::size_t(1) << 20);
        EXPECT_EQ(LargestAllocation::get(), std::size_t(1) << 20);
        EXPECT_LT(PeakLiveBytes::now(), std::int64_t(1) << 20) << "every block was freed";
    }
    // A reset starts from what is held then: blocks held across it count
    // only as they grow.
    std::vector<char> held(std::size_t(8) << 20, 1);
    PeakLiveBytes::reset();
    holdBlocks(4);
    gSeen = static_cast<char>(gSeen + held.back());
    EXPECT_GE(PeakLiveBytes::get(), (std::size_t(4) << 20) - slack);
    EXPECT_LT(PeakLiveBytes::get(), std::size_t(8) << 20);
    // The largest block alone restarts without the peak.
    if (PeakLiveBytes::available()) {
        LargestAllocation::reset();
        EXPECT_EQ(LargestAllocation::get(), 0u);
        EXPECT_GE(PeakLiveBytes::get(), std::size_t(4) << 20);
    }
}

// Every kind names one budget: the longest key that starts its name and ends
// at a word's end.
TEST(WorstCaseBudgets, EachKindFindsTheLongestKeyThatStartsIt)
{
    const struct {
        const char* kind;
        const char* key;
    } cases[] = {
        {"story nodes", "story"},           {"story played roles", "story played"},
        {"pack records", "pack"},           {"pack record just under the inflate limit", "pack record"},
        {"server map cells", "server map"}, {"server map made again", "server map made again"},
        {"jpeg of 64 scans", "jpeg"},       {"jpeg arithmetic, one scan", "jpeg arithmetic"},
    };
    for (const auto& c : cases) {
        const worstcase::Budget* budget = worstcase::budgetFor(c.kind);
        ASSERT_NE(budget, nullptr) << c.kind;
        EXPECT_STREQ(budget->key, c.key) << c.kind;
    }
    EXPECT_EQ(worstcase::budgetFor("spreadsheet"), nullptr);
}

// docs/LIMITS.md states each budget ("Total budgets", a row per sweep kind)
// and each session total ("Session totals", a row per repeated kind): the
// tables here and the page say the same.
TEST(WorstCaseBudgets, TheLimitsPageListsTheSameBudgets)
{
    const struct {
        const char* section;
        const std::vector<worstcase::Budget>* table;
    } tables[] = {
        {"## Total budgets", &worstcase::budgets()},
        {"## Session totals", &worstcase::sessionTotals()},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.section);
        std::ifstream page(std::string(QX_SOURCE_DIR) + "/docs/LIMITS.md");
        ASSERT_TRUE(page.good());
        std::map<std::string, std::vector<std::string>> rows;
        std::string line;
        bool inSection = false;
        while (std::getline(page, line)) {
            if (line.rfind("## ", 0) == 0)
                inSection = line == t.section;
            if (!inSection || line.rfind("| ", 0) != 0)
                continue;
            const std::vector<std::string> row = cells(line);
            // | Input | Sweep kind | Sized by | Bytes a unit | Constant (MB) | Ceiling (MB) | ... |
            if (row.size() < 6 || row[1].size() < 3 || row[1].front() != '`' || row[1].back() != '`')
                continue;
            const std::string key = row[1].substr(1, row[1].size() - 2);
            EXPECT_EQ(rows.count(key), 0u) << key << " is listed twice";
            rows[key] = row;
        }
        for (const worstcase::Budget& budget : *t.table) {
            SCOPED_TRACE(budget.key);
            auto row = rows.find(budget.key);
            ASSERT_NE(row, rows.end()) << "docs/LIMITS.md lists no row for this kind";
            EXPECT_DOUBLE_EQ(number(row->second[3]), budget.perUnit);
            EXPECT_DOUBLE_EQ(number(row->second[4]), budget.constantMb);
            EXPECT_DOUBLE_EQ(number(row->second[5]), budget.ceilingMb);
            rows.erase(row);
        }
        for (const auto& left : rows)
            ADD_FAILURE() << "docs/LIMITS.md lists `" << left.first << "`, which the sweep's table lacks";
    }
}
