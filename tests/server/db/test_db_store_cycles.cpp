#include "DBTestDir.h"
#include "DBTestDocuments.h"

#include "server/db/DBJson.h"
#include "server/db/DBStore.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// One store-use-remove cycle of a game's records: documents with generated
// ids inserted, one updated (an update drops the collection's id index, so
// a cycle without one is the one that kept removed ids), found, and all
// removed again. Every change saves the file with a sync, some
// milliseconds each.
void storeAndRemove(DBStore& store, const std::string& collection, int k, bool update)
{
    const std::string cycle = R"({"cycle":)" + std::to_string(k);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(store.insert(collection, doc(cycle + R"(,"slot":)" + std::to_string(i) + "}")));
    if (update) {
        ASSERT_TRUE(
            store.update(collection, *doc(R"({"slot":0})"), doc(cycle + R"(,"slot":0,"done":1})"), false, false));
    }
    ASSERT_TRUE(store.find(collection, *doc(cycle + R"(,"slot":0})"), nullptr));
    ASSERT_TRUE(store.remove(collection, *doc(cycle + "}"), false));
}

}  // namespace

using DBStoreCycleTest = DBTestDir;

// Records stored and removed again, cycle after cycle, under one collection
// beside a document that stays, and under a fresh collection each time:
// the store ends holding what it held after the first cycle.
TEST_F(DBStoreCycleTest, StoringAndRemovingRecordsLeavesNothingBehind)
{
    struct Case {
        const char* what;
        bool freshNames;
        bool update;
    };
    for (const Case& c : {Case{"one collection", false, false}, Case{"one collection, updated", false, true},
                          Case{"fresh collections", true, false}, Case{"fresh collections, updated", true, true}}) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string(c.freshNames ? "fresh" : "one") + (c.update ? "_updated" : "");
        DBStore store;
        ASSERT_TRUE(store.connect(name));
        ASSERT_TRUE(store.insert("bag", doc(R"({"stays":1})")));
        storeAndRemove(store, c.freshNames ? "c0" : "bag", 0, c.update);
        const size_t collections = store.collectionCount();
        ASSERT_TRUE(store.save());
        const uintmax_t fileSize = fs::file_size("db/" + name + ".db");
        for (int k = 1; k <= 12; ++k)
            storeAndRemove(store, c.freshNames ? "c" + std::to_string(k) : "bag", k, c.update);
        EXPECT_EQ(store.collectionCount(), collections);
        EXPECT_EQ(store.documentCount(), 1u);
        // Only the staying document's id may be indexed again.
        EXPECT_LE(store.indexedIdCount(), 1u);
        EXPECT_EQ(dump(store.root()).find("\"c"), std::string::npos) << dump(store.root());
        ASSERT_TRUE(store.save());
        EXPECT_LE(fs::file_size("db/" + name + ".db"), fileSize + 8);
        // Ids are still generated unique after the index was dropped.
        ASSERT_TRUE(store.insert("bag", doc(R"({"after":1})")));
        ASSERT_TRUE(store.insert("bag", doc(R"({"after":2})")));
        const auto& docs = store.root()->member("bag")->elements();
        ASSERT_EQ(docs.size(), 3u);
        EXPECT_NE(docs[0].member("_id")->text(), docs[1].member("_id")->text());
        EXPECT_NE(docs[1].member("_id")->text(), docs[2].member("_id")->text());
        EXPECT_NE(docs[0].member("_id")->text(), docs[2].member("_id")->text());
    }
}

// A removal that would empty its collection and fails to save puts the
// collection back where it was, documents and all.
TEST_F(DBStoreCycleTest, EmptyingRemovalThatFailsToSaveKeepsTheCollection)
{
    DBStore store;
    ASSERT_TRUE(store.connect("keep"));
    ASSERT_TRUE(store.insert("a", doc(R"({"_id":"1","v":1})")));
    ASSERT_TRUE(store.insert("b", doc(R"({"_id":"2","v":2})")));
    ASSERT_TRUE(store.insert("b", doc(R"({"_id":"3","v":3})")));
    ASSERT_TRUE(store.insert("c", doc(R"({"_id":"4","v":4})")));
    const std::string before = dump(store.root());

    {
        // The disk takes no more bytes.
        struct rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit full = old;
        full.rlim_cur = fs::file_size("db/keep.journal");
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
        const bool removed = store.remove("b", *doc("{}"), false);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(removed);
    }
    EXPECT_EQ(dump(store.root()), before);
    EXPECT_EQ(store.count("b"), 2);

    EXPECT_TRUE(store.remove("b", *doc("{}"), false));
    EXPECT_EQ(store.count("b"), 0);
    EXPECT_EQ(store.root()->member("b"), nullptr);
    const std::string after = dump(store.root());
    store.close();
    DBStore again;
    ASSERT_TRUE(again.connect("keep"));
    EXPECT_EQ(dump(again.root()), after);
    EXPECT_EQ(again.root()->member("b"), nullptr);
}
