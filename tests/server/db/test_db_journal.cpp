// The store's journal: every change appended as one record, replayed onto
// the database file at the next connect, folded into that file by the
// store's own thread.
#include "DBTestDir.h"
#include "DBTestDocuments.h"

#include "server/db/DBCodec.h"
#include "server/db/DBFile.h"
#include "server/db/DBJournalReader.h"
#include "server/db/DBJson.h"
#include "server/db/DBLoader.h"
#include "server/db/DBStore.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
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

// Where a journal's records begin.
size_t journalHeaderSize(const std::string& path)
{
    DBJournalReader reader;
    std::string error;
    EXPECT_EQ(reader.open(path, error), DBJournalReader::Status::Ok) << error;
    return reader.header().size;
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

// Each change appends its own record, and finds its documents by "_id"
// through the collection's index, kept through every change: a change in a
// store holding four times the documents costs about the same, in each
// form a game uses. Saving the whole store per change made an insert cost
// four times as much; dropping the index at every update and removal made
// the next insert or update without "_id" rebuild it from every document,
// and a query by "_id" visited them all.
TEST_F(DBJournalTest, AChangeCostsTheSameWhateverTheStoreHolds)
{
    const int small = 4000;
    writeDatabase("small", small);
    writeDatabase("large", 4 * small);
    DBStore stores[2];
    ASSERT_TRUE(stores[0].connect("small"));
    ASSERT_TRUE(stores[1].connect("large"));
    auto byId = [](std::string_view id) {
        auto query = DBValue::makeObject();
        query->insertMember("_id", DBValue::ofString(id));
        return query;
    };
    auto lastId = [](const DBStore& store) {
        return std::string(store.root()->member("players")->elements().back().member("_id")->text());
    };
    struct Form {
        const char* what;
        // One change (or pair) on the store, the i-th of its form.
        std::function<bool(DBStore&, int)> change;
    };
    const Form forms[] = {
        {"insert", [](DBStore& store, int) { return store.insert("players", doc("{name:\"new\",level:1}")); }},
        // A mail inserted without "_id", then marked read by the id it got.
        {"mailbox",
         [&](DBStore& store, int) {
             return store.insert("players", doc("{mail:1,read:false}")) &&
                    store.update("players", *byId(lastId(store)),
                                 doc(R"({"_id":")" + lastId(store) + R"(","mail":1,"read":true})"), false, false);
         }},
        // A player replaced by "_id" with a document without one.
        {"update without _id",
         [&](DBStore& store, int i) {
             return store.update("players", *byId(std::to_string(1700000000000000LL + 2 * i)),
                                 doc("{name:\"visited\",level:2}"), false, false);
         }},
        // One removed by "_id", another inserted without one.
        {"removal and insert",
         [&](DBStore& store, int i) {
             return store.remove("players", *byId(std::to_string(1700000000000001LL + 2 * i)), true) &&
                    store.insert("players", doc("{name:\"next\",level:1}"));
         }},
        {"update by _id",
         [&](DBStore& store, int i) {
             const std::string id = std::to_string(1700000000000100LL + i);
             return store.update("players", *byId(id), doc(R"({"_id":")" + id + R"(","level":3})"), false, false);
         }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        double medians[2] = {};
        for (int s = 0; s < 2; ++s) {
            std::vector<double> samples;
            for (int i = 0; i < 31; ++i) {
                const auto start = std::chrono::steady_clock::now();
                ASSERT_TRUE(form.change(stores[s], i));
                samples.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            }
            medians[s] = medianMicros(samples);
            EXPECT_EQ(stores[s].foldsDone(), 0) << "no fold is due after a few changes";
        }
        EXPECT_LT(medians[1], 1.5 * medians[0] + 400.0) << medians[0] << " us against " << medians[1] << " us";
    }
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

namespace {

// The threads of this process now.
size_t threadCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// From now on the system refuses this process a new thread, as it does one
// out of threads or of memory for a stack (pthread_create fails with
// EAGAIN); processes are still made. For a forked child only: it cannot be
// undone. False when the system takes no filter.
bool refuseNewThreads()
{
    const sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        // clone3 takes its flags in memory a filter cannot read: refused
        // whole (the C library makes processes with clone).
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                             const_cast<sock_filter*>(filter)};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

}  // namespace

// A database per player: every connected database is folded and flushed by
// one thread, which goes with the last of them.
TEST_F(DBJournalTest, EveryDatabaseIsFoldedByOneThread)
{
    std::vector<std::unique_ptr<DBStore>> stores;
    // The threads once one database has changed (a sanitizer's runtime
    // starts one of its own with the process's first, and keeps it).
    size_t withOne = 0;
    for (int i = 0; i < 24; ++i) {
        stores.push_back(std::make_unique<DBStore>());
        ASSERT_TRUE(stores.back()->connect("player" + std::to_string(i)));
        ASSERT_TRUE(stores.back()->insert("bag", doc("{_id:" + std::to_string(i) + "}")));
        stores.back()->requestFold();
        if (i == 0)
            withOne = threadCount();
    }
    EXPECT_EQ(threadCount(), withOne);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(stores[i]->waitForFolds(30000ms));
        EXPECT_EQ(stores[i]->foldsDone(), 1);
        EXPECT_EQ(stores[i]->pendingJournalBytes(), 0u);
    }
    stores.clear();
    // A joined thread leaves the process's list a moment after the join.
    for (int wait = 0; wait < 200 && threadCount() >= withOne; ++wait)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(threadCount(), withOne - 1);
    EXPECT_EQ(reloaded("player7"), R"({"bag":[{"_id":7}]})");
}

// The system refuses a new thread: a store that can share the running fold
// thread connects and changes as ever; one that would need a new thread is
// refused at its connect, before anything is made; nothing leaves a call or
// a destructor as an exception. In a child process, since the refusal
// cannot be undone.
TEST_F(DBJournalTest, AThreadTheSystemRefusesFailsAConnectAndNeverAChangeMade)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each failed step exits with its own number.
        auto step = [](bool ok, int code) {
            if (!ok)
                _exit(code);
        };
        try {
            {
                DBStore first;
                step(first.connect("first"), 10);
                step(refuseNewThreads(), 11);
                DBStore second;
                step(second.connect("second"), 12);
                step(second.insert("bag", doc("{_id:1}")), 13);
                step(second.count("bag") == 1, 14);
                second.requestFold();
                step(second.waitForFolds(30000ms) && second.foldsDone() == 1, 15);
            }
            // The thread went with the last store: a new one cannot be had.
            DBStore third;
            step(!third.connect("third"), 16);
            step(!third.isConnected() && !third.insert("bag", doc("{item:1}")), 17);
            step(!fs::exists("db/third.lock") && !fs::exists("db/third.journal"), 18);
        } catch (...) {
            _exit(19);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(reloaded("second"), R"({"bag":[{"_id":1}]})");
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
        DBFiles killed;
        {
            DBStore store;
            ASSERT_TRUE(store.connect("j"));
            ASSERT_TRUE(store.save());
            for (int v = 1; v <= 3; ++v)
                ASSERT_TRUE(
                    store.insert("c", doc(R"({"_id":")" + std::to_string(v) + R"(","v":)" + std::to_string(v) + "}")));
            killed = dbFiles();
        }
        restoreDbFiles(killed);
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

// A journal is one database's, its stamps rising: records found twice (a
// journal appended to itself, a copy restored over its own tail) are
// applied once, and a journal copied beside another database's file is
// left out (set aside for a person), even where neither has a file yet and
// both name the same missing one. A journal of the first layout, which
// names no database, is still read.
TEST_F(DBJournalTest, AJournalAppliesOnlyItsOwnDatabasesChangesOnce)
{
    auto killedWith = [](const std::string& name, const std::vector<std::string>& documents) {
        DBFiles killed;
        {
            DBStore store;
            EXPECT_TRUE(store.connect(name));
            for (const std::string& d : documents)
                EXPECT_TRUE(store.insert("c", doc(d)));
            EXPECT_TRUE(store.remove("c", *doc(R"({"_id":"1"})"), true));
            killed = dbFiles();
        }
        restoreDbFiles(killed);
        return killed;
    };
    const std::vector<std::string> three = {R"({"_id":"1","v":1})", R"({"_id":"2","v":2})", R"({"_id":"3","v":3})"};
    const std::string held = R"({"c":[{"_id":"2","v":2},{"_id":"3","v":3}]})";

    SCOPED_TRACE("records twice");
    DBFiles files = killedWith("twice", three);
    // The header, then the records, then the records again.
    const std::string journal = files.at("twice.journal");
    const size_t headerSize = journalHeaderSize("db/twice.journal");
    ASSERT_GT(headerSize, 0u);
    files["twice.journal"] = journal + journal.substr(headerSize);
    restoreDbFiles(files);
    testing::internal::CaptureStderr();
    EXPECT_EQ(reloaded("twice"), held);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("bytes that are no record"), std::string::npos) << lines;
    EXPECT_EQ(reloaded("twice"), held) << "the tail was cut, the next start finds the same";

    SCOPED_TRACE("another database's");
    fs::remove_all("db");
    fs::create_directory("db");
    const DBFiles other = killedWith("other", three);
    fs::copy_file("db/other.journal", "db/mine.journal");
    testing::internal::CaptureStderr();
    const std::string mine = reloaded("mine");
    const std::string foreign = testing::internal::GetCapturedStderr();
    EXPECT_EQ(mine, "{}");
    EXPECT_NE(foreign.find("belongs to database \"other\""), std::string::npos) << foreign;
    EXPECT_TRUE(fs::exists("db/mine.journal.stale"));
    EXPECT_EQ(reloaded("other"), held);

    SCOPED_TRACE("first layout");
    fs::remove_all("db");
    fs::create_directory("db");
    DBFiles old = killedWith("old", three);
    // The same header as the first layout wrote it: no name, version 1.
    const std::string current = old.at("old.journal");
    const size_t currentHeader = journalHeaderSize("db/old.journal");
    std::string first = current.substr(0, 8) + std::string("\x01\0\0\0", 4) + current.substr(12, 13 + 8);
    const uint32_t crc = static_cast<uint32_t>(crc32_z(0L, reinterpret_cast<const Bytef*>(first.data()), first.size()));
    for (int i = 0; i < 4; ++i)
        first += static_cast<char>((crc >> (8 * i)) & 0xFF);
    old["old.journal"] = first + current.substr(currentHeader);
    restoreDbFiles(old);
    testing::internal::CaptureStderr();
    EXPECT_EQ(reloaded("old"), held);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// At rest a database is its file alone, as every reader of the file (and
// every earlier build) expects: a close folds the journal in and removes
// it, whether the journal held changes or only what the file has.
TEST_F(DBJournalTest, AClosedDatabaseRestsAsItsFileAlone)
{
    std::string held;
    {
        DBStore store;
        ASSERT_TRUE(store.connect("rest"));
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(store.insert("c", doc("{n:" + std::to_string(i) + "}")));
        ASSERT_TRUE(store.remove("c", *doc("{n:7}"), true));
        ASSERT_TRUE(store.update("c", *doc("{n:8}"), doc("{n:80}"), false, false));
        EXPECT_TRUE(fs::exists("db/rest.journal"));
        held = dump(store.root());
    }
    EXPECT_FALSE(fs::exists("db/rest.journal"));
    EXPECT_FALSE(fs::exists("db/rest_w.db"));
    // The file alone, read as a reader of the file alone reads it.
    DBLoadBudget budget;
    DBValue::Ptr root;
    DBBaseId base;
    std::string error;
    ASSERT_EQ(DBLoader::loadFile("./db/rest.db", root, base, budget, error), DBLoader::FileStatus::Ok) << error;
    EXPECT_EQ(dump(root.get()), held);

    // Connected and closed without a change: nothing is written; after a
    // change and a save, only the save's empty journal is left to remove.
    const auto written = fs::last_write_time("db/rest.db");
    {
        DBStore store;
        ASSERT_TRUE(store.connect("rest"));
    }
    EXPECT_EQ(fs::last_write_time("db/rest.db"), written);
    {
        DBStore store;
        ASSERT_TRUE(store.connect("rest"));
        ASSERT_TRUE(store.insert("c", doc("{n:99}")));
        ASSERT_TRUE(store.save());
        EXPECT_TRUE(fs::exists("db/rest.journal"));
        held = dump(store.root());
    }
    EXPECT_FALSE(fs::exists("db/rest.journal"));
    EXPECT_EQ(reloaded("rest"), held);
}
