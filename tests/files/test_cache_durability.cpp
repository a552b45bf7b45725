// The resource cache after stores cut short: a full disk in the middle of a
// blob or an index record, a kill at any moment of a store or of emptying,
// and an index whose last record a kill tore. After each restart every
// name is served whole or is a miss, and every store made after the damage
// is found at the next start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FileFaults.h"
#include "assets/Win32ResourceCache.h"
#include "tests/support/TempFolder.h"

using namespace file_faults;

namespace {

// The contents a name is stored with: derived from the name, so that any
// bytes served can be checked without remembering them.
std::string contentOf(const std::string& name)
{
    const size_t length = std::hash<std::string>{}(name) % 3000 + 1;
    std::string text;
    while (text.size() < length)
        text += name + "|";
    text.resize(length);
    return text;
}

bool put(Win32ResourceCache& cache, const std::string& name, int version)
{
    const std::string text = contentOf(name);
    return cache.putBytes(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), version);
}

enum class Served { Whole, Miss, Wrong };

Served serve(const Win32ResourceCache& cache, const std::string& name)
{
    std::vector<uint8_t> out;
    if (!cache.getBytes(name, 0, out))
        return Served::Miss;
    return std::string(out.begin(), out.end()) == contentOf(name) ? Served::Whole : Served::Wrong;
}

uint64_t sizeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

class CacheDurabilityTest : public ::testing::Test {
protected:
    // A fresh instance over the folder, as the next start makes it.
    std::unique_ptr<Win32ResourceCache> restart()
    {
        auto cache = std::make_unique<Win32ResourceCache>();
        cache->init(folder);
        return cache;
    }
    // Every entry of a restarted cache is served whole; names listed in
    // `mustHave` are among them.
    void expectWhole(const std::vector<std::string>& mustHave, const std::string& when)
    {
        auto cache = restart();
        for (const auto& [name, entry] : cache->entries())
            EXPECT_EQ(serve(*cache, name), Served::Whole) << name << " " << when;
        for (const std::string& name : mustHave)
            EXPECT_EQ(serve(*cache, name), Served::Whole) << name << " " << when;
    }

    TempFolder dir;
    std::string folder = dir.folder() + "data/";
};

// A kill tears the last record of the index: the next start keeps what came
// before it and cuts the index back, so that the stores it makes are found
// at every later start.
TEST_F(CacheDurabilityTest, ATornLastRecordIsCutOffAndLaterStoresAreFound)
{
    const uint64_t firstRecord = 4 + 5 + 16;
    const uint64_t secondRecord = 4 + 6 + 16;
    // Cut one byte, into the numbers, and all but the first byte of the record.
    for (uint64_t cut : {uint64_t(1), uint64_t(7), secondRecord - 1}) {
        SCOPED_TRACE(cut);
        folder = dir.folder() + "data" + std::to_string(cut) + "/";
        {
            auto cache = restart();
            ASSERT_TRUE(put(*cache, "first", 1));
            ASSERT_TRUE(put(*cache, "second", 1));
        }
        const std::string index = folder + "index.data";
        ASSERT_EQ(sizeOf(index), firstRecord + secondRecord);
        ASSERT_EQ(::truncate(index.c_str(), static_cast<off_t>(firstRecord + secondRecord - cut)), 0);
        {
            auto cache = restart();
            EXPECT_EQ(serve(*cache, "first"), Served::Whole);
            EXPECT_EQ(serve(*cache, "second"), Served::Miss);
            EXPECT_EQ(sizeOf(index), firstRecord) << "the torn record is cut off";
            ASSERT_TRUE(put(*cache, "later", 1));
            ASSERT_TRUE(put(*cache, "second", 1));
        }
        for (int start = 0; start < 2; ++start) {
            auto cache = restart();
            EXPECT_EQ(serve(*cache, "first"), Served::Whole);
            EXPECT_EQ(serve(*cache, "later"), Served::Whole) << "start " << start;
            EXPECT_EQ(serve(*cache, "second"), Served::Whole) << "start " << start;
        }
    }
}

// A record pointing past the end of its blob (the blob lost its tail, the
// record did not) ends the walk too: nothing is served from bytes that are
// not there, and what follows it is cut off with it.
TEST_F(CacheDurabilityTest, ARecordPastItsBlobsEndEndsTheIndex)
{
    {
        auto cache = restart();
        ASSERT_TRUE(put(*cache, "a", 1));
        ASSERT_TRUE(put(*cache, "b", 1));
    }
    const std::string blob = folder + "1.data";
    ASSERT_EQ(::truncate(blob.c_str(), static_cast<off_t>(contentOf("a").size() + 1)), 0);
    {
        auto cache = restart();
        EXPECT_EQ(serve(*cache, "a"), Served::Whole);
        EXPECT_EQ(serve(*cache, "b"), Served::Miss);
        ASSERT_TRUE(put(*cache, "c", 1));
        ASSERT_TRUE(put(*cache, "b", 1));
    }
    expectWhole({"a", "b", "c"}, "after the blob was cut");
}

// The disk fills up in the middle of a store's blob, or of its index record:
// the store is dropped and both files cut back, so the next store (after room
// came back) is read in step at the next start.
TEST_F(CacheDurabilityTest, AStoreTheDiskCutShortIsDroppedAndTheNextIsFound)
{
    struct Case {
        const char* what;
        // The file size limit for the store, from the files' sizes before it.
        uint64_t (*limit)(uint64_t blob, uint64_t index);
        const char* name;
    };
    const Case cases[] = {
        {"blob", [](uint64_t blob, uint64_t) { return blob + 100; }, "big-blob-store-name"},
        {"record", [](uint64_t, uint64_t index) { return index + 3; }, "x"},
        {"record-middle", [](uint64_t, uint64_t index) { return index + 12; }, "y"},
    };
    {
        auto cache = restart();
        // Small contents and long names, so the index is the larger file
        // and a limit just past it still lets the blob grow.
        for (const char* name : {"a-rather-long-name-for-a-small-file-0", "a-rather-long-name-for-a-small-file-1",
                                 "a-rather-long-name-for-a-small-file-2"})
            ASSERT_TRUE(cache->putBytes(name, reinterpret_cast<const uint8_t*>("ab"), 2, 1));
    }
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t blob = sizeOf(folder + "1.data");
        const uint64_t index = sizeOf(folder + "index.data");
        auto cache = restart();
        const std::string name = c.name;
        const ChildResult child = runWithFault(Fault::Middle, c.limit(blob, index), [&] {
            // The blob case needs contents larger than the room left.
            const std::string text(name.size() > 1 ? 4000 : 5, 'z');
            return cache->putBytes(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 1);
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.code, 1) << "a store that did not land is not reported stored";
        EXPECT_EQ(sizeOf(folder + "1.data"), blob) << "cut back to its last good length";
        EXPECT_EQ(sizeOf(folder + "index.data"), index) << "cut back to its last good length";
        // The next start is the folder's only owner.
        cache.reset();
        const std::string later = "later" + std::to_string(round++);
        {
            auto again = restart();
            EXPECT_FALSE(again->entries().count(name));
            ASSERT_TRUE(put(*again, later, 1));
        }
        auto after = restart();
        EXPECT_EQ(serve(*after, later), Served::Whole);
        for (const auto& [entryName, entry] : after->entries()) {
            std::vector<uint8_t> out;
            EXPECT_TRUE(after->getBytes(entryName, 0, out)) << entryName;
            EXPECT_EQ(out.size(), size_t(entry.length)) << entryName;
        }
    }
}

// Kills at random moments while a child stores in a loop (downloads and
// pushes); after each, a restart serves every name whole or not at all, the
// stores made then are found at the next start, and so on.
TEST_F(CacheDurabilityTest, KillsWhileStoringLeaveEveryNameWholeOrAMiss)
{
    std::mt19937 random(777);
    std::uniform_int_distribution<int64_t> delay(0, 10000);
    const int kills = killCount(24);
    int served = 0;
    for (int k = 0; k < kills; ++k) {
        {
            auto cache = restart();
            runAndKill(
                [c = cache.get(), k, n = 0]() mutable {
                    const std::string name = "k" + std::to_string(k) + "-" + std::to_string(n++);
                    put(*c, name, n % 5 == 0 ? -1 : n % 3 + 1);
                },
                delay(random));
        }
        const std::vector<std::string> after = {"after" + std::to_string(k) + "a", "after" + std::to_string(k) + "b"};
        {
            auto cache = restart();
            for (const auto& [name, entry] : cache->entries())
                ASSERT_EQ(serve(*cache, name), Served::Whole) << name << " after kill " << k;
            for (const std::string& name : after)
                ASSERT_TRUE(put(*cache, name, 1));
            served = static_cast<int>(cache->entries().size());
        }
        expectWhole(after, "after kill " + std::to_string(k));
        if (HasFailure())
            return;
    }
    RecordProperty("entries", served);
}

// A second copy of the game started on the folder, five times over, while
// the first stores: each start says in one line that it runs without the
// disk cache and stores nothing, and the first's stores are all found whole
// at the next start (no record cut back, no bytes written over).
TEST_F(CacheDurabilityTest, ASecondCopyRunsWithoutTheCacheAndTheFirstKeepsItWhole)
{
    int ready[2];
    int stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    std::fflush(stdout);
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
        Win32ResourceCache cache;
        cache.init(folder);
        (void)!::write(ready[1], cache.onDisk() ? "y" : "n", 1);
        bool stored = true;
        char c = 0;
        for (int n = 0; n < 200 || ::read(stop[0], &c, 1) != 1; ++n) {
            if (n == 100000)
                ::_exit(2);
            stored = put(cache, "a-" + std::to_string(n), n % 7 == 0 ? -1 : 1) && stored;
        }
        ::_exit(stored ? 0 : 1);
    }
    ASSERT_GT(first, 0);
    ::close(ready[1]);
    ::close(stop[0]);
    char owner = 0;
    ASSERT_EQ(::read(ready[0], &owner, 1), 1);
    ::close(ready[0]);
    const ChildResult second = runWithFault(Fault::None, 0, [&] {
        bool touched = false;
        for (int start = 0; start < 5; ++start) {
            Win32ResourceCache cache;
            cache.init(folder);
            touched = touched || cache.onDisk();
            for (int i = 0; i < 100; ++i)
                touched = put(cache, "b-" + std::to_string(start) + "-" + std::to_string(i), 1) || touched;
        }
        return !touched;
    });
    (void)!::write(stop[1], "s", 1);
    ::close(stop[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_EQ(owner, 'y');
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a store of the first copy failed";
    EXPECT_EQ(second.code, 0) << "the second copy stored into the folder";
    EXPECT_EQ(countLines(second.output, "RES_CACHE: "), 5) << second.output;

    auto cache = restart();
    int stored = 0;
    while (cache->entries().count("a-" + std::to_string(stored)))
        ++stored;
    EXPECT_GE(stored, 200);
    EXPECT_EQ(cache->entries().size(), size_t(stored)) << "a store is missing, or the second copy's landed";
    for (const auto& [name, entry] : cache->entries())
        EXPECT_EQ(serve(*cache, name), Served::Whole) << name;
    RecordProperty("stored", stored);
}

// Two copies started on one folder at once, both storing, killed at random
// moments: whichever owned the folder, a restart serves every name whole
// or as a miss, and what it stores then is found at the next start.
TEST_F(CacheDurabilityTest, TwoCopiesKilledWhileStoringLeaveEveryNameWholeOrAMiss)
{
    std::mt19937 random(4242);
    // Long enough for both to be storing at once (a forked sanitized copy
    // takes a few milliseconds to reach its first store).
    std::uniform_int_distribution<int64_t> delay(5000, 60000);
    const int kills = killCount(12);
    auto copy = [this](int k, int c) -> std::function<void()> {
        return [this, k, c, cache = std::shared_ptr<Win32ResourceCache>(), n = 0]() mutable {
            if (!cache) {
                cache = std::make_shared<Win32ResourceCache>();
                cache->init(folder);
            }
            const std::string name = "k" + std::to_string(k) + "c" + std::to_string(c) + "-" + std::to_string(n++);
            put(*cache, name, n % 5 == 0 ? -1 : n % 3 + 1);
        };
    };
    size_t entries = 0;
    for (int k = 0; k < kills; ++k) {
        runAndKillAll({copy(k, 0), copy(k, 1)}, {delay(random), delay(random)});
        const std::string after = "after" + std::to_string(k);
        {
            auto cache = restart();
            ASSERT_TRUE(cache->onDisk());
            for (const auto& [name, entry] : cache->entries())
                ASSERT_EQ(serve(*cache, name), Served::Whole) << name << " after kill " << k;
            ASSERT_TRUE(put(*cache, after, 1));
            entries = cache->entries().size();
        }
        expectWhole({after}, "after kill " + std::to_string(k));
        if (HasFailure())
            return;
    }
    RecordProperty("entries", static_cast<int>(entries));
}

// Emptying rewrites the index through the writer: a kill at any moment of it
// keeps every pushed entry, and a disk too full for the new index leaves the
// cache as it was and says so.
TEST_F(CacheDurabilityTest, EmptyingKeepsThePushedEntriesUnderAKillOrAFullDisk)
{
    std::vector<std::string> pushed;
    {
        auto cache = restart();
        for (int i = 0; i < 60; ++i) {
            pushed.push_back("pushed" + std::to_string(i));
            ASSERT_TRUE(put(*cache, pushed.back(), -1));
            ASSERT_TRUE(put(*cache, "download" + std::to_string(i), 1));
        }
    }
    {
        auto cache = restart();
        const ChildResult child = runWithFault(Fault::FirstByte, 0, [&] {
            cache->clean();
            return true;
        });
        EXPECT_EQ(countLines(child.output, "IO_ERROR:"), 1) << child.output;
        cache.reset();
        auto after = restart();
        EXPECT_EQ(after->entries().size(), 120u) << "nothing emptied when the new index cannot be written";
        for (const auto& [name, entry] : after->entries())
            EXPECT_EQ(serve(*after, name), Served::Whole) << name;
    }
    std::mt19937 random(99);
    std::uniform_int_distribution<int64_t> delay(0, 20000);
    const int kills = killCount(12);
    for (int k = 0; k < kills; ++k) {
        {
            auto cache = restart();
            runAndKill(
                [c = cache.get(), n = 0]() mutable {
                    c->clean();
                    for (int i = 0; i < 20; ++i)
                        put(*c, "again" + std::to_string(n++), 1);
                },
                delay(random));
        }
        auto cache = restart();
        for (const std::string& name : pushed)
            ASSERT_EQ(serve(*cache, name), Served::Whole) << name << " after kill " << k;
        for (const auto& [name, entry] : cache->entries())
            ASSERT_EQ(serve(*cache, name), Served::Whole) << name << " after kill " << k;
    }
}

}  // namespace
