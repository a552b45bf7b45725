// The store's journal: every change appended as one record, replayed onto
// the database file at the next connect, folded into that file by the
// store's own thread.
#include "DBTestDir.h"
#include "DBTestDocuments.h"

#include "server/db/DBCodec.h"
#include "server/db/DBFile.h"
#include "server/db/DBJson.h"
#include "server/db/DBStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string reloaded(const std::string& name)
{
    DBStore store;
    EXPECT_TRUE(store.connect(name));
    return dump(store.root());
}

// A database file holding `count` player documents, written as a save
// writes it.
void writeDatabase(const std::string& name, int count)
{
    auto root = DBValue::makeObject();
    root->insertMember("players", DBValue(DBValue::Array));
    DBValue::Elements& players = root->member("players")->elements();
    for (int i = 0; i < count; ++i) {
        DBValue p(DBValue::Object);
        p.insertMember("_id", DBValue::ofString(std::to_string(1700000000000000LL + i)));
        p.insertMember("name", DBValue::ofString("player_" + std::to_string(i)));
        p.insertMember("level", DBValue::ofNumber(i % 100));
        p.insertMember("note", DBValue::ofString("said \"hi\", then left at " + std::to_string(i)));
        players.push_back(std::move(p));
    }
    std::string text;
    ASSERT_TRUE(writeJsonDocument(*root, text));
    std::string error;
    ASSERT_TRUE(DBFile::replace("./db/" + name + ".db", "./db/" + name + "_w.db", DBCodec::encode(text), error))
        << error;
}

double medianMicros(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

using DBJournalTest = DBTestDir;

// Random changes of every kind, with the store closed and connected again
// and saved now and then: what each connect reads back (the file and the
// journal's records since) is the tree the store held.
TEST_F(DBJournalTest, ChangesReplayedFromTheJournalGiveTheTreeTheStoreHeld)
{
    std::mt19937 random(2024);
    auto store = std::make_unique<DBStore>();
    ASSERT_TRUE(store->connect("replay"));
    const char* const collections[] = {"a", "b", "c"};
    for (int step = 0; step < 600; ++step) {
        const std::string collection = collections[random() % 3];
        const int k = static_cast<int>(random() % 8);
        const std::string keyed = "{k:" + std::to_string(k) + "}";
        switch (random() % 10) {
        case 0:
        case 1:
        case 2:
            store->insert(collection, doc("{k:" + std::to_string(k) + ",v:" + std::to_string(step) + "}"));
            break;
        case 3:
            store->insert(collection,
                          doc(R"({"_id":"own)" + std::to_string(k) + R"(","k":)" + std::to_string(k) + "}"));
            break;
        case 4:
            // Every match a copy with an id of its own.
            store->update(collection, *doc(keyed), doc("{k:" + std::to_string(k) + ",u:" + std::to_string(step) + "}"),
                          random() % 2, true);
            break;
        case 5:
            store->update(collection, *doc(keyed), doc(R"({"_id":"set","k":)" + std::to_string(k) + "}"), true, false);
            break;
        case 6:
        case 7:
            store->remove(collection, *doc(keyed), random() % 2);
            break;
        case 8:
            if (random() % 4 == 0)
                store->remove(collection, *doc("{}"), false);
            break;
        default:
            if (random() % 3 == 0) {
                ASSERT_TRUE(store->save());
            } else {
                const std::string held = dump(store->root());
                store->close();
                store = std::make_unique<DBStore>();
                ASSERT_TRUE(store->connect("replay"));
                ASSERT_EQ(dump(store->root()), held) << "step " << step;
            }
        }
    }
    const std::string held = dump(store->root());
    EXPECT_GT(store->documentCount(), 10u);
    store.reset();
    EXPECT_EQ(reloaded("replay"), held);
}

// Each change appends its own record: an insert into a store holding four
// times the documents costs about the same. Saving the whole store per
// change made it cost four times as much.
TEST_F(DBJournalTest, AnInsertCostsTheSameWhateverTheStoreHolds)
{
    const int small = 4000;
    writeDatabase("small", small);
    writeDatabase("large", 4 * small);
    DBStore stores[2];
    ASSERT_TRUE(stores[0].connect("small"));
    ASSERT_TRUE(stores[1].connect("large"));
    double medians[2] = {};
    for (int s = 0; s < 2; ++s) {
        std::vector<double> samples;
        for (int i = 0; i < 31; ++i) {
            auto d = doc("{name:\"new\",level:1}");
            const auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(stores[s].insert("players", std::move(d)));
            samples.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        medians[s] = medianMicros(samples);
        EXPECT_EQ(stores[s].foldsDone(), 0) << "no fold is due after a few inserts";
    }
    EXPECT_LT(medians[1], 1.5 * medians[0] + 1000.0) << medians[0] << " us against " << medians[1] << " us";
    EXPECT_FALSE(fs::exists("db/small_w.db"));
    stores[0].close();
    stores[1].close();
}

// Once the journal holds enough, the store's thread folds it into the
// database file while changes go on; the journal then starts over with
// what came since, and the next connect reads the same tree.
TEST_F(DBJournalTest, AFoldInTheBackgroundLandsWhileChangesGoOn)
{
    DBStore store;
    ASSERT_TRUE(store.connect("fold"));
    const std::string pad(900, 'p');
    int inserted = 0;
    while (store.foldsDone() == 0 && inserted < 20000) {
        ASSERT_TRUE(store.insert("bag", doc("{n:" + std::to_string(inserted) + ",pad:\"" + pad + "\"}")));
        if (inserted % 3 == 0) {
            ASSERT_TRUE(store.remove("bag", *doc("{n:" + std::to_string(inserted / 2) + "}"), true));
        }
        ++inserted;
    }
    ASSERT_GE(store.foldsDone(), 1);
    ASSERT_TRUE(store.waitForFolds(30000ms));
    EXPECT_EQ(store.foldsFailed(), 0);
    EXPECT_TRUE(fs::exists("db/fold.db"));
    EXPECT_LT(store.pendingJournalBytes(), store.foldThreshold());
    EXPECT_LT(fs::file_size("db/fold.journal"), fs::file_size("db/fold.db") + store.foldThreshold());
    const std::string held = dump(store.root());
    store.close();
    EXPECT_EQ(reloaded("fold"), held);
}

// A record cut short by a kill is dropped and cut off before the next
// append; bytes that are no record end the journal there; a journal written
// for another version of the database file is never replayed onto it.
TEST_F(DBJournalTest, ADamagedOrForeignJournalIsCutOrSetAside)
{
    struct Case {
        const char* what;
        void (*damage)();
        const char* expected;
        const char* note;
    };
    const Case cases[] = {
        {"torn last record", [] { fs::resize_file("db/j.journal", fs::file_size("db/j.journal") - 3); },
         R"({"c":[{"_id":"1","v":1},{"_id":"2","v":2}]})", "a record cut short"},
        // Each of the three records takes 47 bytes: this is the second's.
        {"damaged middle record",
         [] {
             std::fstream f("db/j.journal", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(static_cast<std::streamoff>(fs::file_size("db/j.journal") - 47 - 20));
             f.put('\x7f');
         },
         R"({"c":[{"_id":"1","v":1}]})", "bytes that are no record"},
        {"another database file",
         [] {
             std::string error;
             ASSERT_TRUE(DBFile::replace("./db/j.db", "./db/j_w.db", DBCodec::encode(R"({"other":[{"x":1}]})"), error));
         },
         R"({"other":[{"x":1}]})", "belongs to another version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("db");
        fs::create_directory("db");
        {
            DBStore store;
            ASSERT_TRUE(store.connect("j"));
            ASSERT_TRUE(store.save());
            for (int v = 1; v <= 3; ++v)
                ASSERT_TRUE(
                    store.insert("c", doc(R"({"_id":")" + std::to_string(v) + R"(","v":)" + std::to_string(v) + "}")));
        }
        c.damage();
        testing::internal::CaptureStderr();
        std::string first;
        int kept = 0;
        {
            DBStore store;
            ASSERT_TRUE(store.connect("j"));
            first = dump(store.root());
            kept = store.count("c");
            ASSERT_TRUE(store.insert("c", doc(R"({"_id":"9","v":9})")));
        }
        const std::string lines = testing::internal::GetCapturedStderr();
        EXPECT_EQ(first, c.expected);
        EXPECT_NE(lines.find(c.note), std::string::npos) << lines;
        // The change made after the damage is kept, and the next connect
        // finds nothing more to say.
        testing::internal::CaptureStderr();
        DBStore again;
        ASSERT_TRUE(again.connect("j"));
        EXPECT_EQ(again.count("c"), kept + 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_TRUE(fs::exists("db/j.journal.stale"));
}
