#include "DBTestDir.h"
#include "DBTestDocuments.h"

#include "tests/support/CostAtScale.h"

#include "server/db/DBCodec.h"
#include "server/db/DBEncoder.h"
#include "server/db/DBFile.h"
#include "server/db/DBIdIndex.h"
#include "server/db/DBJson.h"
#include "server/db/DBLoader.h"
#include "server/db/DBScrambleTable.h"
#include "server/db/DBStore.h"
#include "server/db/DBTreeEncoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/support/CollidingKeys.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_EQ(DBFile::readAll(path, bytes, error), DBFile::ReadStatus::Ok) << error;
    return bytes;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes past `bytes` fail with EFBIG while it lives: a full disk as the
// store sees it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mOld);
        mHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = mOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mHandler);
    }

private:
    struct rlimit mOld {};
    void (*mHandler)(int) = nullptr;
};

}  // namespace

TEST(DBCodecTest, EncodedTextDecodesBackAndIsNotPlain)
{
    const std::string text = std::string(kDBJsonFormatLine) + R"({"players":[{"name":"bob"}]})";
    std::vector<uint8_t> bytes = DBCodec::encode(text);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("players"), std::string::npos);
    std::string back, error;
    ASSERT_TRUE(DBCodec::decode(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back, text);
}

// Text that hardly compresses makes the encoder grow its output several
// times; text longer than one scramble block crosses block edges.
TEST(DBCodecTest, IncompressibleAndMultiBlockTextsDecodeBack)
{
    std::mt19937 random(7);
    std::string noise(300 * 1024, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::string repeated;
    for (int i = 0; repeated.size() < 200 * 1024; ++i)
        repeated += "{\"id\":" + std::to_string(i) + "},";
    for (const std::string& text : {std::string(), std::string("x"), noise, repeated}) {
        SCOPED_TRACE(text.size());
        std::vector<uint8_t> bytes = DBCodec::encode(text);
        std::string back, error;
        ASSERT_TRUE(DBCodec::decode(bytes.data(), bytes.size(), back, error)) << error;
        EXPECT_EQ(back, text);
    }
}

// A save streams the text into the encoder in blocks as it is written;
// the file must hold exactly the text written in one piece.
TEST(DBCodecTest, TextStreamedIntoTheEncoderMatchesTheWholeText)
{
    auto root = DBValue::makeObject();
    root->insertMember("players", DBValue(DBValue::Array));
    for (int i = 0; i < 8000; ++i) {
        DBValue player(DBValue::Object);
        player.insertMember("name", DBValue::ofString("player \"" + std::to_string(i) + "\"\n"));
        player.insertMember("gold", DBValue::ofNumber(i * 1.25));
        root->member("players")->elements().push_back(std::move(player));
    }
    std::string whole;
    ASSERT_TRUE(writeJsonDocument(*root, whole));
    ASSERT_GT(whole.size(), 3u * 64 * 1024);

    DBEncoder encoder;
    std::string rest;
    ASSERT_TRUE(writeJsonDocument(*root, rest, encoder));
    EXPECT_LT(rest.size(), whole.size());
    encoder.take(rest);
    EXPECT_EQ(encoder.textSize(), whole.size());
    std::vector<uint8_t> bytes = encoder.finish();
    std::string back, error;
    ASSERT_TRUE(DBCodec::decode(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back, whole);
}

// A save writes and compresses the large collections in parts on several
// threads: the file must hold exactly the text written in one go, whatever
// the mix of split collections, small ones, other members and escaped keys,
// and the depth limit must fall where it falls for the whole tree.
TEST(DBCodecTest, TreeEncodedInPartsHoldsTheWholeText)
{
    auto root = DBValue::makeObject();
    root->insertMember("big", DBValue(DBValue::Array));
    for (int i = 0; i < 5000; ++i) {
        DBValue player(DBValue::Object);
        player.insertMember("_id", DBValue::ofString(std::to_string(1700000000000000LL + i)));
        player.insertMember("note", DBValue::ofString("line " + std::to_string(i) + "\n\"quoted\""));
        player.insertMember("gold", DBValue::ofNumber(i * 1.25));
        root->member("big")->elements().push_back(std::move(player));
    }
    root->insertMember("empty", DBValue(DBValue::Array));
    root->insertMember("k\"ey", DBValue::ofNumber(-0.5));
    root->insertMember("small", DBValue(DBValue::Array));
    root->member("small")->elements().push_back(DBValue::ofString("s"));
    root->insertMember("settings", DBValue(DBValue::Object));
    root->member("settings")->insertMember("x", DBValue::ofBoolean(true));
    EXPECT_EQ(DBTreeEncoder::threadsFor(1), 1u);
    EXPECT_GE(DBTreeEncoder::threadsFor(40), std::min(2u, std::thread::hardware_concurrency()));
    EXPECT_LE(DBTreeEncoder::threadsFor(40), DBTreeEncoder::kMaxThreads);

    auto check = [](const DBValue& tree) {
        std::string whole;
        ASSERT_TRUE(writeJsonDocument(tree, whole));
        const DBTreeEncoder::Result encoded = DBTreeEncoder::encode(tree);
        ASSERT_FALSE(encoded.tooDeep);
        EXPECT_EQ(encoded.textSize, whole.size());
        std::string back, error;
        ASSERT_TRUE(DBCodec::decode(encoded.bytes.data(), encoded.bytes.size(), back, error)) << error;
        EXPECT_EQ(back, whole);
    };
    check(*root);
    check(DBValue(DBValue::Object));

    // A document in the middle of the split collection nested to the limit
    // (root, collection, document, then its chain) saves; one level more
    // is refused by both.
    DBValue& middle = root->member("big")->elements()[2500];
    middle.insertMember("deep", DBValue(DBValue::Array));
    DBValue* tip = middle.member("deep");
    for (int depth = 4; depth < kDBMaxDepth; ++depth)
        tip = &tip->elements().emplace_back(DBValue::Array);
    SCOPED_TRACE("at the limit");
    check(*root);
    tip->elements().emplace_back(DBValue::Object);
    std::string whole;
    EXPECT_FALSE(writeJsonDocument(*root, whole));
    EXPECT_TRUE(DBTreeEncoder::encode(*root).tooDeep);
}

// Text past one piece is compressed piece by piece on worker threads. The
// bytes must not depend on how the text arrived, must read back, and text
// of one piece must encode exactly as a single zlib stream (what files
// written before hold).
TEST(DBCodecTest, PiecesJoinIntoOneStreamWhateverTheBlocks)
{
    constexpr size_t piece = DBEncoder::kPieceSize;
    std::mt19937 random(11);
    std::string source;
    while (source.size() < 3 * piece + 20000)
        source += "{\"n\":" + std::to_string(random() % 100000) + ",\"s\":\"" +
                  std::string(random() % 40, 'a' + random() % 26) + "\"}\n";
    const auto& e = DBScrambleTable::encode();
    for (size_t size : {size_t(0), size_t(1000), piece - 1, piece, piece + 1, 2 * piece, 3 * piece + 12345}) {
        SCOPED_TRACE(size);
        const std::string text = source.substr(0, size);
        const std::vector<uint8_t> whole = DBCodec::encode(text);

        DBEncoder streamed;
        for (size_t at = 0; at < text.size(); at += 70001)
            streamed.append(std::string_view(text).substr(at, 70001));
        EXPECT_EQ(streamed.textSize(), text.size());
        EXPECT_EQ(streamed.finish(), whole);

        std::string back, error;
        ASSERT_TRUE(DBCodec::decode(whole.data(), whole.size(), back, error)) << error;
        EXPECT_TRUE(back == text);

        if (size < piece) {
            std::vector<uint8_t> scrambled(text.begin(), text.end());
            for (auto& b : scrambled)
                b = e[b];
            uLongf packedSize = compressBound(scrambled.size());
            std::vector<uint8_t> packed(packedSize);
            ASSERT_EQ(compress2(packed.data(), &packedSize, scrambled.data(), scrambled.size(), Z_BEST_SPEED), Z_OK);
            packed.resize(packedSize);
            for (auto& b : packed)
                b = e[b];
            EXPECT_EQ(packed, whole);
        }
    }
}

// These inputs made the growing inflate loop forever.
TEST(DBCodecTest, EmptyTruncatedAndGarbageInputsFail)
{
    std::vector<uint8_t> good = DBCodec::encode(std::string(5000, 'x') + "{}");
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {0x42},
        std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
        std::vector<uint8_t>(good.begin(), good.end() - 1),
        std::vector<uint8_t>(300, 0xAB),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        std::string text, error;
        EXPECT_FALSE(DBCodec::decode(bad[i].data(), bad[i].size(), text, error));
        EXPECT_FALSE(error.empty());
    }
}

using DBStoreTest = DBTestDir;

TEST_F(DBStoreTest, SavedDatabaseReloadsToTheSameTree)
{
    DBValue expected;
    DBFiles killed;
    {
        DBStore store;
        ASSERT_TRUE(store.connect("game"));
        ASSERT_TRUE(store.insert("players", doc(R"({"name":"bob","gold":12.25,"bag":{"1":"sword"}})")));
        ASSERT_TRUE(store.insert("players", doc(R"({"name":"amy","gold":3})")));
        ASSERT_TRUE(store.update("players", *doc(R"({"name":"amy"})"), doc(R"({"name":"amy","gold":4})"), 0, 0));
        EXPECT_TRUE(fs::exists("db/game.journal"));
        EXPECT_FALSE(fs::exists("db/game_w.db"));
        expected = store.root()->clone();
        killed = dbFiles();
    }
    // From the journal a kill left, then from the database file a save
    // wrote.
    restoreDbFiles(killed);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        DBStore again;
        ASSERT_TRUE(again.connect("game"));
        EXPECT_TRUE(again.root()->deepEquals(expected)) << dump(again.root());
        if (pass == 0) {
            ASSERT_TRUE(again.save());
            EXPECT_TRUE(fs::exists("db/game.db"));
            EXPECT_EQ(again.pendingJournalBytes(), 0u);
        }
    }
}

// A database of several pieces is compressed by worker threads during the
// save; what it reloads must be the same tree.
TEST_F(DBStoreTest, DatabaseOfManyPiecesReloadsToTheSameTree)
{
    DBValue expected;
    {
        DBStore store;
        ASSERT_TRUE(store.connect("large"));
        std::mt19937 random(3);
        auto big = DBValue::makeObject();
        DBValue lines(DBValue::Array);
        size_t bytes = 0;
        for (int i = 0; bytes < 3 * DBEncoder::kPieceSize + 5000; ++i) {
            std::string line(800 + random() % 800, ' ');
            for (char& ch : line)
                ch = static_cast<char>('a' + random() % 26);
            bytes += line.size() + 3;
            lines.elements().push_back(DBValue::ofString(line));
            lines.elements().push_back(DBValue::ofNumber(i * 0.5));
        }
        big->insertMember("lines", std::move(lines));
        ASSERT_TRUE(store.insert("c", std::move(big)));
        ASSERT_TRUE(store.save());
        expected = store.root()->clone();
    }
    DBStore again;
    ASSERT_TRUE(again.connect("large"));
    EXPECT_TRUE(again.root()->deepEquals(expected));
}

// A file written by the old writer: no format line, strings unescaped,
// numbers with at most six decimals.
TEST_F(DBStoreTest, OldWriterFileLoadsAsBefore)
{
    const std::string oldText = R"({"players":[{"_id":"1700000000123456","gold":12.5,"name":"bob smith","ok":true,)"
                                R"("path":"games\x\y","score":-3}]})";
    writeBytes("db/old.db", DBCodec::encode(oldText));
    DBStore store;
    ASSERT_TRUE(store.connect("old"));
    const DBValue* p = &store.root()->member("players")->elements().at(0);
    EXPECT_EQ(p->member("name")->text(), "bob smith");
    EXPECT_EQ(p->member("path")->text(), "games\\x\\y");
    EXPECT_EQ(p->member("gold")->number(), 12.5);
    EXPECT_EQ(p->member("score")->number(), -3.0);
    EXPECT_TRUE(p->member("ok")->flag());
    // Rewritten in the escaped format, the data stay the same.
    ASSERT_TRUE(store.save());
    const DBValue expected = store.root()->clone();
    store.close();
    DBStore again;
    ASSERT_TRUE(again.connect("old"));
    EXPECT_TRUE(again.root()->deepEquals(expected));
}

TEST_F(DBStoreTest, MissingMainFileFallsBackToTheTemporaryFile)
{
    writeBytes("db/half_w.db", DBCodec::encode(R"({"c":[{"v":1}]})"));
    DBStore store;
    ASSERT_TRUE(store.connect("half"));
    EXPECT_EQ(store.count("c"), 1);
    // It takes the database file's place at once: the next save writes the
    // "_w" file again, and a kill in the middle must leave a whole file.
    EXPECT_TRUE(fs::exists("db/half.db"));
    EXPECT_FALSE(fs::exists("db/half_w.db"));
}

// Only a torn first save leaves an unreadable "_w" file without a database
// file: the database starts empty and the torn file is kept aside.
TEST_F(DBStoreTest, TornFirstSaveStartsEmptyAndKeepsTheTornFile)
{
    const std::vector<uint8_t> torn = {0x13, 0x37, 0x00};
    writeBytes("db/new_w.db", torn);
    DBStore store;
    ASSERT_TRUE(store.connect("new"));
    EXPECT_TRUE(store.root()->members().empty());
    EXPECT_EQ(readBytes("db/new_w.db.bad"), torn);
    EXPECT_TRUE(store.insert("c", doc("{a:1}")));
}

TEST_F(DBStoreTest, UnreadableDatabaseRefusesToConnectAndIsNeverOverwritten)
{
    const std::vector<std::vector<uint8_t>> damaged = {{}, {0x01}, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const auto& bytes : damaged) {
        writeBytes("db/broken.db", bytes);
        DBStore store;
        EXPECT_FALSE(store.connect("broken"));
        EXPECT_FALSE(store.insert("c", doc("{a:1}")));
        EXPECT_EQ(readBytes("db/broken.db"), bytes);
    }
}

TEST_F(DBStoreTest, NamesThatLeaveTheFolderOrPassTheSystemsNameLengthAreRefused)
{
    // acc_w.db is where acc saves through, so acc_w can never be a database.
    // A name whose files' names pass the system's limit would connect and
    // then fail to make some of them (the journal's next file first).
    for (const std::string name : {"../escape", "a/b", "..", "", "c:\\x", "acc_w", "_w"}) {
        DBStore store;
        EXPECT_FALSE(store.connect(name)) << name;
        EXPECT_FALSE(store.isConnected());
    }
    for (size_t length : {DBStore::kMaxNameBytes + 1, size_t(245), size_t(NAME_MAX - 3)}) {
        DBStore store;
        EXPECT_FALSE(store.connect(std::string(length, 'd'))) << length;
        EXPECT_FALSE(store.isConnected());
    }
    EXPECT_FALSE(fs::exists("escape.db"));
    EXPECT_TRUE(fs::is_empty("db"));

    // The longest name taken: every file it is given can be made, so a save
    // lands and starts the journal over.
    const std::string longest(DBStore::kMaxNameBytes, 'd');
    DBStore store;
    ASSERT_TRUE(store.connect(longest));
    ASSERT_TRUE(store.insert("c", doc("{a:1}")));
    EXPECT_GT(store.pendingJournalBytes(), 0u);
    ASSERT_TRUE(store.save());
    EXPECT_EQ(store.pendingJournalBytes(), 0u);
    store.close();
    DBStore again;
    ASSERT_TRUE(again.connect(longest));
    EXPECT_EQ(again.count("c"), 1);
}

// The disk takes no more bytes: no change can write its record.
TEST_F(DBStoreTest, FailedSaveReportsFailureUndoesTheChangeAndKeepsTheOldFile)
{
    DBStore store;
    ASSERT_TRUE(store.connect("keep"));
    ASSERT_TRUE(store.insert("c", doc(R"({"_id":"1","v":1})")));
    ASSERT_TRUE(store.insert("c", doc(R"({"_id":"2","v":2})")));
    const std::vector<uint8_t> before = readBytes("db/keep.journal");
    const std::string treeBefore = dump(store.root());
    {
        FileSizeLimit full(before.size());
        EXPECT_FALSE(store.insert("c", doc(R"({"v":3})")));
        EXPECT_FALSE(store.insert("other", doc(R"({"v":3})")));
        EXPECT_FALSE(store.remove("c", *doc("{v:1}"), false));
        EXPECT_FALSE(store.update("c", *doc("{v:2}"), doc("{v:20}"), false, true));
        EXPECT_FALSE(store.update("c", *doc("{v:9}"), doc("{v:9}"), true, false));
        EXPECT_FALSE(store.update("new", *doc("{v:9}"), doc("{v:9}"), true, false));
        EXPECT_FALSE(store.save());
    }
    EXPECT_EQ(dump(store.root()), treeBefore);
    EXPECT_EQ(readBytes("db/keep.journal"), before);

    EXPECT_TRUE(store.remove("c", *doc("{v:1}"), false));
    EXPECT_EQ(store.count("c"), 1);
    store.close();
    DBStore again;
    ASSERT_TRUE(again.connect("keep"));
    EXPECT_EQ(dump(again.root()), R"({"c":[{"_id":"2","v":2}]})");
}

// A record that fails half-way is cut off again: the journal stays whole
// record by record.
TEST_F(DBStoreTest, WriteErrorMidFileReportsFailureAndKeepsTheOldFile)
{
    DBStore store;
    ASSERT_TRUE(store.connect("full"));
    ASSERT_TRUE(store.insert("c", doc(R"({"v":1})")));
    const std::vector<uint8_t> before = readBytes("db/full.journal");

    std::mt19937 random(7);
    std::string noise(200000, ' ');
    for (char& ch : noise)
        ch = static_cast<char>('a' + random() % 26);
    auto big = DBValue::makeObject();
    big->insertMember("noise", DBValue::ofString(noise));
    bool inserted = true;
    {
        FileSizeLimit full(before.size() + 4096);
        inserted = store.insert("c", std::move(big));
    }
    EXPECT_FALSE(inserted);
    EXPECT_EQ(store.count("c"), 1);
    EXPECT_EQ(readBytes("db/full.journal"), before);
    EXPECT_TRUE(store.insert("c", doc(R"({"v":2})")));
    store.close();
    DBStore again;
    ASSERT_TRUE(again.connect("full"));
    EXPECT_EQ(again.count("c"), 2);
}

TEST_F(DBStoreTest, GeneratedIdsAreUniqueAndLongEnough)
{
    DBStore store;
    ASSERT_TRUE(store.connect("ids"));
    std::set<std::string> ids;
    for (int i = 0; i < 150; ++i) {
        auto d = DBValue::makeObject();
        ASSERT_TRUE(store.insert("c", std::move(d)));
    }
    for (const auto& d : store.root()->member("c")->elements()) {
        const std::string id(d.member("_id")->text());
        EXPECT_GE(id.size(), 16u);
        EXPECT_LE(id.size(), 19u);
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 150u);
}

namespace {

// The generator on a fixed clock: ids 1700000000000001, ...002, ... in turn.
long long fixedSeconds()
{
    return 1700000000LL;
}

std::string knownId(int sequence)
{
    char text[32];
    std::snprintf(text, sizeof text, "1700000000%06d", sequence);
    return text;
}

}  // namespace

TEST_F(DBStoreTest, GeneratedIdsSkipEveryIdTheCollectionHoldsHoweverItCameIn)
{
    // The next ids are taken by documents that came in by each path a
    // document enters a collection: the file on load, an insert with its own
    // id, an update that places an id of the caller's choosing, an upsert.
    {
        DBStore seed;
        ASSERT_TRUE(seed.connect("known"));
        ASSERT_TRUE(seed.insert("c", doc(R"({"_id":")" + knownId(1) + R"(","from":"file"})")));
        ASSERT_TRUE(seed.insert("c", doc(R"({"k":"old"})")));
    }
    auto store = std::make_unique<DBStore>();
    ASSERT_TRUE(store->connect("known"));
    store->useIdGenerator(DBIdGenerator(0, &fixedSeconds));
    ASSERT_TRUE(store->insert("c", doc(R"({"gen":1})")));
    ASSERT_TRUE(store->insert("c", doc(R"({"_id":")" + knownId(3) + R"(","from":"insert"})")));
    ASSERT_TRUE(store->insert("c", doc(R"({"gen":2})")));
    ASSERT_TRUE(
        store->update("c", *doc(R"({"k":"old"})"), doc(R"({"_id":")" + knownId(5) + R"(","k":"new"})"), false, false));
    ASSERT_TRUE(
        store->update("c", *doc(R"({"k":"none"})"), doc(R"({"_id":")" + knownId(6) + R"(","k":"up"})"), true, false));
    ASSERT_TRUE(store->insert("c", doc(R"({"gen":3})")));

    const auto idsOf = [](const DBStore& s) {
        std::vector<std::string> ids;
        for (const DBValue& d : s.root()->member("c")->elements())
            ids.emplace_back(d.member("_id")->text());
        return ids;
    };
    // gen 1 skips the file's 1, gen 2 the inserted 3, gen 3 the updated 5
    // and the upserted 6.
    const std::vector<std::string> ids = idsOf(*store);
    EXPECT_EQ(ids, (std::vector<std::string>{knownId(1), knownId(5), knownId(2), knownId(3), knownId(4), knownId(6),
                                             knownId(7)}));

    // Reloaded, the store holds the same ids and generates past all of them.
    store.reset();
    DBStore again;
    ASSERT_TRUE(again.connect("known"));
    again.useIdGenerator(DBIdGenerator(0, &fixedSeconds));
    ASSERT_TRUE(again.insert("c", doc(R"({"after":"reload"})")));
    std::vector<std::string> expected = ids;
    expected.push_back(knownId(8));
    EXPECT_EQ(idsOf(again), expected);
}

TEST_F(DBStoreTest, MultiUpdateGivesEachPlaceItsOwnCopyAndCursorsOutliveRemoval)
{
    DBStore store;
    ASSERT_TRUE(store.connect("alias"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(store.insert("c", doc(R"({"k":1,"sub":{"x":1}})")));
    ASSERT_TRUE(store.update("c", *doc("{k:1}"), doc(R"({"k":2,"sub":{"x":2}})"), false, true));
    const auto& docs = store.root()->member("c")->elements();
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_NE(docs[0].member("sub"), docs[1].member("sub"));
    EXPECT_NE(docs[0].member("_id")->text(), docs[1].member("_id")->text());

    std::unique_ptr<DBCursor> cursor = store.find("c", *doc("{k:2}"), nullptr);
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(store.remove("c", *doc("{k:2}"), false));
    EXPECT_EQ(store.count("c"), 0);
    EXPECT_EQ(cursor->size(), 3u);  // still readable: the cursor holds copies
}

// A child process saves in a loop and is killed at random moments; every
// time the database must load with one complete version.
TEST_F(DBStoreTest, KilledWhileSavingLeavesOldOrNewContent)
{
    {
        DBStore seed;
        ASSERT_TRUE(seed.connect("crash"));
        ASSERT_TRUE(seed.insert("state", doc(R"({"_id":"s","version":0,"check":0})")));
    }
    std::mt19937 random(12345);
    int lastVersionSeen = 0;
    for (int round = 0; round < 50; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            DBStore store;
            if (!store.connect("crash"))
                _exit(2);
            int version = static_cast<int>(store.root()->member("state")->elements()[0].member("version")->number());
            const std::string padding(20000 + version % 7 * 3000, 'p');
            while (true) {
                ++version;
                auto d = DBValue::makeObject();
                d->insertMember("_id", DBValue::ofString("s"));
                d->insertMember("version", DBValue::ofNumber(version));
                d->insertMember("check", DBValue::ofNumber(version * 7.0 + 1.0 / 3.0));
                d->insertMember("padding", DBValue::ofString(padding));
                if (!store.update("state", *doc(R"({"_id":"s"})"), std::move(d), false, false))
                    _exit(3);
                // After the first save the parent may kill at any moment.
                if (ready[1] >= 0) {
                    const char one = 1;
                    if (write(ready[1], &one, 1) != 1)
                        _exit(4);
                    close(ready[1]);
                    ready[1] = -1;
                }
            }
        }
        close(ready[1]);
        char one = 0;
        const bool childSaved = read(ready[0], &one, 1) == 1;
        close(ready[0]);
        usleep(random() % 15000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(childSaved);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);

        DBStore store;
        ASSERT_TRUE(store.connect("crash")) << "round " << round;
        const DBValue* state = store.root()->member("state");
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(state->elements().size(), 1u);
        const DBValue& d = state->elements()[0];
        const int version = static_cast<int>(d.member("version")->number());
        EXPECT_GT(version, lastVersionSeen) << "round " << round;
        EXPECT_EQ(d.member("check")->number(), version * 7.0 + 1.0 / 3.0);
        lastVersionSeen = version;
    }
}

// A collection whose "_id" texts came from players (names, codes) picked so
// that a fixed hash puts them in one run of the index's slots: building the
// index and each lookup walked the run. They now cost what as many ordinary
// ids do.
TEST(DBIdIndexTest, IdsPickedToCollideCostWhatOrdinaryIdsDo)
{
    const size_t n = 8000;
    auto collectionOf = [](const std::vector<std::string>& ids) {
        DBValue collection(DBValue::Array);
        for (const std::string& id : ids) {
            DBValue document(DBValue::Object);
            document.insertMember("_id", DBValue::ofString(id));
            collection.elements().push_back(std::move(document));
        }
        return collection;
    };
    std::vector<std::string> ordinary;
    for (size_t i = 0; i < n; ++i)
        ordinary.push_back("k" + std::to_string(i * 37));
    const std::vector<std::string> hostile = collidingKeys(n, indexSlotsFor(n));
    auto seconds = [&](const std::vector<std::string>& ids) {
        const DBValue collection = collectionOf(ids);
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            timespec started{}, ended{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &started);
            DBIdIndex index(collection);
            size_t found = 0;
            for (const std::string& id : ids)
                found += index.contains(id, collection);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ended);
            EXPECT_EQ(found, n);
            best = std::min(best, static_cast<double>(ended.tv_sec - started.tv_sec) +
                                      static_cast<double>(ended.tv_nsec - started.tv_nsec) / 1e9);
        }
        return best;
    };
    const double colliding = seconds(hostile);
    const double plain = seconds(ordinary);
    std::printf("%zu colliding ids: %.2f ms, ordinary: %.2f ms\n", n, colliding * 1e3, plain * 1e3);
    EXPECT_LT(colliding, 3 * plain + 0.002);
}

// Random changes of every form, by "_id" and by other members, with ids of
// the caller's choosing (repeated; texts, numbers near and apart, booleans)
// and generated ones: the collection is what the same changes give by
// visiting every document, a query by "_id" finds what such a visit finds,
// the index holds one entry per document, and the journal replays to the
// same tree, also while removals have left holes in the list.
TEST_F(DBStoreTest, TheIdIndexAgreesWithAVisitOfEveryDocumentThroughEveryChange)
{
    std::mt19937 random(31);
    DBStore store;
    ASSERT_TRUE(store.connect("index"));
    store.useIdGenerator(DBIdGenerator(0, &fixedSeconds));
    int generated = 0;
    DBValue model(DBValue::Array);
    auto visit = [&model](const DBValue& query, size_t limit) {
        std::vector<size_t> places;
        for (size_t i = 0; i < model.elements().size() && places.size() < limit; ++i)
            if (DBStore::matches(model.elements()[i], query))
                places.push_back(i);
        return places;
    };
    // The document as the store keeps it: with the next generated id when
    // it has none.
    auto stored = [&generated](const DBValue& d) {
        DBValue copy = d.clone();
        if (!copy.member("_id"))
            copy.insertMember("_id", DBValue::ofString(knownId(++generated)));
        return copy;
    };
    // Whole numbers, numbers within the comparison's 0.00001 of them and
    // just past it, a text and a boolean of the same look.
    auto anyNumber = [&]() -> std::string {
        static const char* const forms[] = {"", ".000004", ".00002", ".5"};
        const std::string whole = std::to_string(random() % 4);
        const int form = static_cast<int>(random() % 6);
        if (form == 4)
            return random() % 2 ? "true" : "false";
        if (form == 5)
            return "\"" + whole + "\"";
        return whole + forms[form];
    };
    auto anyId = [&]() -> std::string {
        const int pick = static_cast<int>(random() % 4);
        if (pick == 0 && !model.elements().empty()) {
            const DBValue* id = model.elements()[random() % model.elements().size()].member("_id");
            if (id && id->type() == DBValue::String)
                return R"({"_id":")" + std::string(id->text()) + R"("})";
        }
        return pick == 1 ? "{_id:" + anyNumber() + "}" : R"({"_id":"own)" + std::to_string(random() % 12) + R"("})";
    };
    for (int step = 0; step < 1000; ++step) {
        SCOPED_TRACE(step);
        const std::string k = std::to_string(random() % 6);
        const std::string body = ",\"k\":" + k + ",\"s\":" + std::to_string(step) + "}";
        const int op = static_cast<int>(random() % 9);
        if (op <= 1) {
            // Without "_id", with one of its own, or with a number.
            const std::string idPart = op == 0        ? std::string("{\"g\":1")
                                       : random() % 3 ? R"({"_id":"own)" + std::to_string(random() % 12) + "\""
                                                      : "{\"_id\":" + anyNumber();
            const DBValue::Ptr d = doc(idPart + body);
            ASSERT_TRUE(store.insert("c", doc(idPart + body)));
            model.elements().push_back(stored(*d));
        } else if (op <= 4) {
            const std::string query = op == 4 ? "{k:" + k + "}" : anyId();
            const bool withId = random() % 2;
            const bool multi = random() % 3 == 0;
            const bool upsert = random() % 3 == 0;
            const std::string text =
                (withId ? R"({"_id":"own)" + std::to_string(random() % 12) + "\"" : std::string("{\"u\":1")) + body;
            const std::vector<size_t> places = visit(*doc(query), multi ? SIZE_MAX : 1);
            ASSERT_EQ(store.update("c", *doc(query), doc(text), upsert, multi), !places.empty() || upsert);
            if (places.empty() && upsert)
                model.elements().push_back(stored(*doc(text)));
            for (size_t place : places)
                model.elements()[place] = stored(*doc(text));
        } else if (op <= 7) {
            const std::string query = op == 7 ? "{k:" + k + "}" : anyId();
            const bool justOne = random() % 2;
            std::vector<size_t> places = visit(*doc(query), justOne ? 1 : SIZE_MAX);
            ASSERT_EQ(store.remove("c", *doc(query), justOne), !places.empty());
            for (auto place = places.rbegin(); place != places.rend(); ++place)
                model.elements().erase(model.elements().begin() + static_cast<std::ptrdiff_t>(*place));
        } else if (random() % 20 == 0) {
            ASSERT_EQ(store.remove("c", *doc("{}"), false), !model.elements().empty());
            model.elements().clear();
        }
        // By "_id" (the index, holes and all), every step.
        for (int q = 0; q < 3; ++q) {
            const std::string query = anyId();
            const std::unique_ptr<DBCursor> cursor = store.find("c", *doc(query), nullptr);
            ASSERT_EQ(cursor ? cursor->size() : 0u, visit(*doc(query), SIZE_MAX).size()) << query;
        }
        ASSERT_EQ(store.count("c"), static_cast<int>(model.elements().size()));
        ASSERT_EQ(store.indexedIdCount(), model.elements().size());
        if (step % 10 != 9)
            continue;
        // The journal's records, replayed onto the file as a start does.
        if (step % 100 == 99) {
            const DBLoader::Result loaded = DBLoader::load(DBLoader::pathsOf("index"), false);
            ASSERT_EQ(loaded.status, DBLoader::Status::Ok) << loaded.error;
            const DBValue* c = loaded.root->member("c");
            ASSERT_EQ(c ? dump(c) : "[]", dump(&model));
        }
        // The whole tree (its holes closed).
        const DBValue* c = store.root()->member("c");
        ASSERT_EQ(c ? dump(c) : "[]", dump(&model));
    }
    const std::string before = dump(store.root());
    store.close();
    DBStore again;
    ASSERT_TRUE(again.connect("index"));
    EXPECT_EQ(dump(again.root()), before);
}

// "_id"s of every kind a query can match, found through the index as the
// query's own comparison finds them, in every form of the call: numbers
// within 0.00001 of each other (across the index's stretches, around zero,
// and below 2^36 where doubles lie closer than that), a text that looks
// like a number, booleans, and kinds that equal nothing.
TEST_F(DBStoreTest, AQueryByAnIdOfAnyKindFindsWhatItsComparisonMatches)
{
    const double wide = 68719476736.0;  // 2^36
    const struct {
        const char* label;
        DBValue id;
    } stored[] = {
        {"one", DBValue::ofNumber(1)},         {"near one", DBValue::ofNumber(1.000004)},
        {"text one", DBValue::ofString("1")},  {"true", DBValue::ofBoolean(true)},
        {"false", DBValue::ofBoolean(false)},  {"zero", DBValue::ofNumber(0)},
        {"tiny", DBValue::ofNumber(0.000004)}, {"below wide", DBValue::ofNumber(std::nextafter(wide, 0.0))},
        {"huge", DBValue::ofNumber(1e300)},    {"three a", DBValue::ofNumber(3)},
        {"three b", DBValue::ofNumber(3)},     {"null", DBValue()},
        {"object", DBValue(DBValue::Object)},  {"x", DBValue::ofString("x")},
    };
    int stores = 0;
    auto filled = [&](DBStore& store) {
        ASSERT_TRUE(store.connect("kinds" + std::to_string(++stores)));
        for (const auto& s : stored) {
            auto d = DBValue::makeObject();
            d->insertMember("_id", s.id.clone());
            d->insertMember("label", DBValue::ofString(s.label));
            ASSERT_TRUE(store.insert("c", std::move(d)));
        }
    };
    auto labels = [](const DBStore& store, const char* except) {
        std::vector<std::string> out;
        if (const DBValue* c = store.root()->member("c"))
            for (const DBValue& d : c->elements())
                if (d.member("label")->text() != except)
                    out.emplace_back(d.member("label")->text());
        return out;
    };
    DBStore store;
    filled(store);
    std::vector<std::string> all = labels(store, "");
    std::sort(all.begin(), all.end());
    const struct {
        DBValue id;
        std::vector<std::string> labels;
    } queries[] = {
        {DBValue::ofNumber(1), {"one", "near one"}},
        {DBValue::ofNumber(1.00001), {"near one"}},
        {DBValue::ofString("1"), {"text one"}},
        {DBValue::ofBoolean(true), {"true"}},
        {DBValue::ofBoolean(false), {"false"}},
        {DBValue::ofNumber(-0.0), {"zero", "tiny"}},
        {DBValue::ofNumber(-0.000004), {"zero", "tiny"}},
        {DBValue::ofNumber(wide), {"below wide"}},
        {DBValue::ofNumber(1e300), {"huge"}},
        {DBValue::ofNumber(1.5e300), {}},
        {DBValue::ofNumber(3), {"three a", "three b"}},
        {DBValue::ofNumber(std::nan("")), {}},
        {DBValue(), {}},
        {DBValue(DBValue::Object), {}},
        {DBValue::ofString("x"), {"x"}},
        {DBValue::ofString("y"), {}},
    };
    for (const auto& q : queries) {
        std::string shown;
        writePlainJson(q.id, shown);
        SCOPED_TRACE(shown);
        DBValue query(DBValue::Object);
        query.insertMember("_id", q.id.clone());
        std::vector<std::string> found;
        if (const std::unique_ptr<DBCursor> cursor = store.find("c", query, nullptr))
            for (size_t i = 0; i < cursor->size(); ++i)
                found.emplace_back(cursor->at(i)->member("label")->text());
        EXPECT_EQ(found, q.labels);

        // A removal takes those, an update (multi) replaces those.
        std::vector<std::string> matched = q.labels;
        std::sort(matched.begin(), matched.end());
        std::vector<std::string> kept;
        std::set_difference(all.begin(), all.end(), matched.begin(), matched.end(), std::back_inserter(kept));
        DBStore removing;
        filled(removing);
        EXPECT_EQ(removing.remove("c", query, false), !q.labels.empty());
        std::vector<std::string> left = labels(removing, "");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, kept);
        DBStore updating;
        filled(updating);
        EXPECT_EQ(updating.update("c", query, doc(R"({"label":"updated"})"), false, true), !q.labels.empty());
        left = labels(updating, "updated");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, kept);
    }
}

// A game keys its players by numbers of its own: a query by such an "_id"
// costs the same whatever the collection holds, in each form of the call.
TEST_F(DBStoreTest, AQueryByANumberIdCostsTheSameWhateverTheCollectionHolds)
{
    auto write = [](const std::string& name, int count) {
        auto root = DBValue::makeObject();
        root->insertMember("players", DBValue(DBValue::Array));
        for (int i = 0; i < count; ++i) {
            DBValue p(DBValue::Object);
            p.insertMember("_id", DBValue::ofNumber(i * 0.75));
            p.insertMember("name", DBValue::ofString("player_" + std::to_string(i)));
            p.insertMember("level", DBValue::ofNumber(1));
            root->member("players")->elements().push_back(std::move(p));
        }
        std::string text, error;
        ASSERT_TRUE(writeJsonDocument(*root, text));
        ASSERT_TRUE(DBFile::replace("./db/" + name + ".db", "./db/" + name + "_w.db", DBCodec::encode(text), error))
            << error;
    };
    const int n = 3000;
    const int batch = 48;
    write("small", n);
    write("large", 4 * n);
    DBStore small, large;
    ASSERT_TRUE(small.connect("small"));
    ASSERT_TRUE(large.connect("large"));
    auto byId = [](int i) {
        DBValue query(DBValue::Object);
        query.insertMember("_id", DBValue::ofNumber(i * 0.75));
        return query;
    };
    auto player = [](int i, int level) {
        return doc("{_id:" + std::to_string(i * 0.75) + ",name:player_" + std::to_string(i) +
                   ",level:" + std::to_string(level) + "}");
    };
    auto forms = [&](DBStore& store, int count) {
        // Players spread over the whole list, the same ones on each run.
        auto pick = [count](int k) { return (k * 7919) % count; };
        std::vector<costatscale::Form> out;
        out.push_back({"find", [&store, pick, byId] {
                           for (int k = 0; k < batch; ++k)
                               EXPECT_TRUE(store.find("players", byId(pick(k)), nullptr));
                       }});
        out.push_back({"update", [&store, pick, byId, player] {
                           for (int k = 0; k < batch; ++k)
                               EXPECT_TRUE(store.update("players", byId(pick(k)), player(pick(k), 2), false, false));
                       }});
        out.push_back({"remove",
                       [&store, pick, byId] {
                           for (int k = 0; k < batch; ++k)
                               EXPECT_TRUE(store.remove("players", byId(pick(k)), true));
                       },
                       [&store, pick, player] {
                           for (int k = 0; k < batch; ++k)
                               EXPECT_TRUE(store.insert("players", player(pick(k), 1)));
                       }});
        return out;
    };
    costatscale::expectFlat(forms(small, n), forms(large, 4 * n));
    EXPECT_EQ(small.count("players"), n);
    EXPECT_EQ(large.count("players"), 4 * n);
}
