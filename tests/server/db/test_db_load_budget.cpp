// What loading a database may take: the readers charge every block to a
// budget before they allocate it, the text stops at its bound whatever a
// file claims, and the store counts its tree the readers' way.
#include "DBTestDir.h"

#include "server/db/DBCodec.h"
#include "server/db/DBFootprint.h"
#include "server/db/DBJson.h"
#include "server/db/DBJsonReader.h"
#include "server/db/DBLoader.h"
#include "server/db/DBScrambleTable.h"
#include "server/db/DBStore.h"
#include "tests/support/PeakLiveBytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using DBLoadBudgetTest = DBTestDir;

// What the readers charge is what the store counts for the same tree, so
// the store's bound on its own footprint is the load's.
TEST_F(DBLoadBudgetTest, TheReadersChargeWhatTheFootprintCounts)
{
    const std::string texts[] = {
        R"({"players":[{"_id":"1700000000000001","name":"a name longer than the inline text","bag":{"1":"x"}},)"
        R"({"_id":"2","n":[1,2,3,[4,[5]],{}],"s":""}],"empty":[],"settings":{"k":true}})",
        "{}",
        R"({"a key much longer than twenty-three bytes":[null,true,-1.5e300,"short"]})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        DBLoadBudget budget;
        DBValue::Ptr root;
        {
            DBJsonReader reader(text, &budget);
            root = reader.parseDocument();
            ASSERT_TRUE(root) << reader.error();
            EXPECT_GT(budget.used(), DBFootprint::of(*root)) << "the reader's own stacks are charged too";
        }
        EXPECT_EQ(budget.used(), DBFootprint::of(*root));
    }
}

// Texts that build far more than they hold: the reader stops at its budget,
// having charged every block before making it, so the heap it held never
// went much past the budget.
TEST_F(DBLoadBudgetTest, AReaderStopsAtItsBudgetBeforeAllocating)
{
    auto repeat = [](const std::string& piece, size_t n) {
        std::string out;
        out.reserve(piece.size() * n);
        for (size_t i = 0; i < n; ++i)
            out += piece;
        return out;
    };
    std::string keys;
    for (size_t i = 0; i < 100000; ++i)
        keys += "k" + std::to_string(i) + ":0,";
    struct Case {
        const char* what;
        std::string text;
    };
    const size_t n = 400000;
    const std::string escaped(kDBJsonFormatLine);
    const Case cases[] = {
        {"numbers", escaped + "{\"a\":[" + repeat("0,", n) + "0]}"},
        {"empty arrays", escaped + "{\"a\":[" + repeat("[],", n) + "[]]}"},
        // Open at once, each on the reader's stacks.
        {"nested arrays",
         escaped + "{\"a\":" + repeat("[" + repeat("0,", n / 200), 200) + "0" + repeat("]", 200) + "}"},
        {"keys", escaped + "{" + keys + "z:0}"},
        {"long strings", escaped + "{\"a\":[" + repeat("\"" + std::string(40, 's') + "\",", n / 8) + "1]}"},
        {"old dialect numbers", "{a:[" + repeat("0,", n) + "0]}"},
        {"old dialect keys", "{" + keys + "z:0}"},
    };
    const size_t limit = size_t(1) << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DBLoadBudget budget(limit);
        const bool measured = PeakLiveBytes::available();
        PeakLiveBytes::reset();
        {
            DBJsonParseResult parsed = parseJsonDocument(c.text, &budget);
            EXPECT_FALSE(parsed.document);
            EXPECT_NE(parsed.error.find("load budget"), std::string::npos) << parsed.error;
        }
        const size_t peak = PeakLiveBytes::get();
        if (measured) {
            EXPECT_LE(peak, 2 * limit) << peak;
        }
        EXPECT_TRUE(budget.exceeded());
    }
}

namespace {

// A database file whose text is `head`, `count` times `piece`, then `tail`:
// deflated by zlib in blocks, so a file of a few hundred kilobytes claims
// any text without the test holding it.
std::vector<uint8_t> inflatingFile(const std::string& head, const std::string& piece, size_t count,
                                   const std::string& tail)
{
    const auto& e = DBScrambleTable::encode();
    auto scramble = [&](std::string text) {
        for (char& ch : text)
            ch = static_cast<char>(e[static_cast<uint8_t>(ch)]);
        return text;
    };
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, Z_BEST_SPEED), Z_OK);
    std::vector<uint8_t> out;
    auto feed = [&](const std::string& piece, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        zs.avail_in = static_cast<uInt>(piece.size());
        do {
            uint8_t buffer[65536];
            zs.next_out = buffer;
            zs.avail_out = sizeof buffer;
            deflate(&zs, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - zs.avail_out));
        } while (zs.avail_out == 0);
    };
    feed(scramble(head), Z_NO_FLUSH);
    const size_t perBlock = std::max<size_t>(1, (size_t(1) << 20) / piece.size());
    std::string block;
    for (size_t i = 0; i < perBlock; ++i)
        block += piece;
    block = scramble(block);
    for (size_t done = 0; done < count; done += perBlock)
        feed(block.substr(0, std::min(perBlock, count - done) * piece.size()), Z_NO_FLUSH);
    feed(scramble(tail), Z_FINISH);
    deflateEnd(&zs);
    for (uint8_t& b : out)
        b = e[b];
    return out;
}

}  // namespace

// A small file whose text inflates past the bound is refused once the text
// reaches it, whatever it claims, holding little more than the bound at any
// time (a store took the whole claim before, and ran out of memory).
TEST_F(DBLoadBudgetTest, ASmallFileClaimingAHugeTextIsRefusedWithinItsBound)
{
    const std::vector<uint8_t> file =
        inflatingFile("QXJSON2\n{\"a\":\"", std::string(1024, 'x'), (DBCodec::kMaxTextSize >> 10) + 1024, "\"}");
    ASSERT_LT(file.size(), size_t(1) << 20);
    std::ofstream("db/claim.db", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    testing::internal::CaptureStderr();
    const bool measured = PeakLiveBytes::available();
    PeakLiveBytes::reset();
    bool connected = true;
    {
        DBStore store;
        connected = store.connect("claim");
    }
    const size_t peak = PeakLiveBytes::get();
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(connected);
    EXPECT_NE(lines.find("inflates past " + std::to_string(DBCodec::kMaxTextSize >> 20) + " MiB"), std::string::npos)
        << lines;
    if (measured) {
        // The last two sizes of the growing text (the bound and at most as
        // much before it), and the file.
        EXPECT_LE(peak, 2 * DBCodec::kMaxTextSize + (size_t(2) << 20)) << peak;
    }
}

// A file whose text fits but would build a tree past the load's budget is
// refused part-way, having charged every block before making it.
TEST_F(DBLoadBudgetTest, AFileWhoseTreeWouldPassTheBudgetIsRefusedPartWay)
{
    const size_t limit = size_t(16) << 20;
    // An array whose block alone is two and a half budgets, whatever a value
    // takes in this build (checked iterators make it larger).
    const size_t count = 5 * limit / (2 * sizeof(DBValue));
    const std::vector<uint8_t> file = inflatingFile("QXJSON2\n{\"a\":[", "0,", count - 1, "0]}");
    std::ofstream("db/wide.db", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const bool measured = PeakLiveBytes::available();
    PeakLiveBytes::reset();
    DBLoader::Result loaded = DBLoader::load(DBLoader::pathsOf("wide"), false, nullptr, limit);
    const size_t peak = PeakLiveBytes::get();
    EXPECT_EQ(loaded.status, DBLoader::Status::Failed);
    EXPECT_FALSE(loaded.root);
    EXPECT_NE(loaded.error.find("load budget"), std::string::npos) << loaded.error;
    if (measured) {
        // The budget, and the text (2 MB) it was read from.
        EXPECT_LE(peak, limit + (size_t(4) << 20)) << peak;
    }
    // The same file within a budget that holds it (the array's block, and
    // the reader's stack of as many elements while it grew) loads.
    const size_t block = DBFootprint::elements(count);
    ASSERT_GT(block, 2 * limit);
    const DBLoader::Result held = DBLoader::load(DBLoader::pathsOf("wide"), false, nullptr, 4 * block);
    EXPECT_EQ(held.status, DBLoader::Status::Ok) << held.error;
}
