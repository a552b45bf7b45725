#include "tests/assets/AssetsTestSupport.h"

#include "assets/Win32ResourceCache.h"

#include <sys/resource.h>

#include <climits>
#include <functional>
#include <map>

using namespace assets_test;

namespace {

bool put(Win32ResourceCache& cache, const std::string& name, const std::string& text, int version)
{
    return cache.putBytes(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), version);
}

std::string get(const Win32ResourceCache& cache, const std::string& name, int minVersion)
{
    std::vector<uint8_t> out;
    if (!cache.getBytes(name, minVersion, out))
        return "<none>";
    return std::string(out.begin(), out.end());
}

long peakResidentKb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One record of "index.data" as written: the name's length (given apart,
// so that damaged lengths can be written), the name, then version, blob
// number, offset and length.
std::vector<uint8_t> indexRecord(int32_t nameLength, const std::string& name, std::vector<int32_t> values)
{
    std::vector<uint8_t> out;
    auto put32 = [&](int32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    put32(nameLength);
    out.insert(out.end(), name.begin(), name.end());
    for (int32_t v : values)
        put32(v);
    return out;
}

class ResourceCacheTest : public ::testing::Test {
protected:
    TempFolder dir{kTempParent};
    std::string folder = dir.folder() + "data/";
};

}  // namespace

TEST_F(ResourceCacheTest, VersionsDecideWhichStoreCounts)
{
    {
        Win32ResourceCache cache;
        cache.init(folder);
        ASSERT_TRUE(fs::is_directory(folder));

        EXPECT_TRUE(put(cache, "u", "two", 2));
        EXPECT_FALSE(put(cache, "u", "one", 1));
        EXPECT_FALSE(put(cache, "u", "two again", 2));
        EXPECT_EQ(get(cache, "u", 2), "two");
        EXPECT_EQ(get(cache, "u", 3), "<none>");
        EXPECT_EQ(get(cache, "missing", 0), "<none>");

        EXPECT_TRUE(put(cache, "v", "first", 1));
        EXPECT_TRUE(put(cache, "v", "second", 2));
        // Two records for v plus one for u, each 20 bytes of numbers plus the name.
        EXPECT_EQ(readAll(cache.indexPath()).size(), 3u * (20 + 1));
    }

    Win32ResourceCache reopened;
    reopened.init(folder);
    ASSERT_EQ(reopened.entries().count("v"), 1u);
    EXPECT_EQ(reopened.entries().at("v").version, 2);
    EXPECT_EQ(get(reopened, "v", 0), "second");
    EXPECT_EQ(get(reopened, "u", 0), "two");
}

TEST_F(ResourceCacheTest, PushedEntriesLiveInBlobZeroAndSurviveCleaning)
{
    {
        Win32ResourceCache cache;
        cache.init(folder);
        EXPECT_TRUE(put(cache, "pushed", "p1", -1));
        EXPECT_FALSE(put(cache, "pushed", "p2", -1));
        EXPECT_EQ(cache.entries().at("pushed").fileNumber, 0);
        EXPECT_EQ(cache.entries().at("pushed").version, 0);
        EXPECT_FALSE(put(cache, "pushed", "download v0", 0));
        EXPECT_EQ(get(cache, "pushed", 0), "p1");

        EXPECT_TRUE(put(cache, "dl", "downloaded", 0));
        EXPECT_TRUE(put(cache, "pushed2", "p3", -1));
        EXPECT_TRUE(put(cache, "pushed", "download v1", 1));
        EXPECT_EQ(cache.entries().at("pushed").fileNumber, 1);

        cache.clean();
        EXPECT_FALSE(fs::exists(cache.blobPath(1)));
        EXPECT_TRUE(fs::exists(cache.blobPath(0)));
        ASSERT_EQ(cache.entries().size(), 1u);
        EXPECT_EQ(get(cache, "pushed2", 0), "p3");
    }

    Win32ResourceCache reopened;
    reopened.init(folder);
    ASSERT_EQ(reopened.entries().size(), 1u);
    EXPECT_EQ(get(reopened, "pushed2", 0), "p3");
}

TEST_F(ResourceCacheTest, FullBlobMovesTheStoreToTheNextFile)
{
    Win32ResourceCache cache;
    cache.init(folder);
    // A sparse file: blob 1 looks nearly full without taking the disk space.
    {
        std::ofstream blob(cache.blobPath(1), std::ios::binary);
    }
    fs::resize_file(cache.blobPath(1), Win32ResourceCache::kBlobLimit - 4);
    EXPECT_TRUE(put(cache, "big", "12345", 0));
    EXPECT_EQ(cache.entries().at("big").fileNumber, 2);
    EXPECT_EQ(cache.entries().at("big").offset, 0);
    EXPECT_EQ(get(cache, "big", 0), "12345");
}

// A damaged index must never make reading run past its data or invent
// entries that point at bytes outside their blob.
TEST_F(ResourceCacheTest, DamagedIndexReadsOnlyWholeSaneRecords)
{
    {
        Win32ResourceCache cache;
        cache.init(folder);
        put(cache, "a", "alpha", 0);
        put(cache, "b", "beta", 0);
    }
    std::vector<uint8_t> index = readAll(folder + "index.data");
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        size_t entries;
    };
    auto record = indexRecord;
    const Case cases[] = {
        {"truncated record", {3, 0, 0, 0, 'x', 'y'}, 2},
        {"negative name length", record(-5, "", {0, 1, 0, 4}), 2},
        {"huge name length", record(0x7ffffff0, "c", {0, 1, 0, 4}), 2},
        {"negative offset", record(1, "c", {0, 1, -8, 4}), 2},
        {"negative file number", record(1, "c", {0, -1, 0, 4}), 2},
        {"sane record", record(1, "c", {0, 1, 0, 4}), 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged = index;
        damaged.insert(damaged.end(), c.tail.begin(), c.tail.end());
        writeFile(folder + "index.data", damaged);
        Win32ResourceCache cache;
        cache.init(folder);
        EXPECT_EQ(cache.entries().size(), c.entries) << c.what;
        EXPECT_EQ(get(cache, "b", 0), "beta") << c.what;
    }

    // An entry whose bytes lie beyond the end of its blob is not served.
    writeFile(folder + "index.data", record(1, "z", {0, 1, 1000, 50}));
    {
        Win32ResourceCache cache;
        cache.init(folder);
        EXPECT_EQ(get(cache, "z", 0), "<none>");
        EXPECT_EQ(cache.get("z", 0), nullptr);
    }

    // A damaged length near 2 GB reads as missing without being allocated
    // (the process's peak resident memory stays where it was).
    writeFile(folder + "index.data", record(1, "y", {0, 1, 0, 0x7ffffff0}));
    Win32ResourceCache damaged;
    damaged.init(folder);
    ASSERT_TRUE(damaged.onDisk());
    const long peakBefore = peakResidentKb();
    EXPECT_EQ(get(damaged, "y", 0), "<none>");
    EXPECT_EQ(damaged.get("y", 0), nullptr);
    EXPECT_LT(peakResidentKb() - peakBefore, 256 * 1024);
}

// Answers stored in a row (eight large ones; many small ones under long
// names): an entry above the per-entry bound is not kept, and the folder
// never holds more than the total nor the index more than its bound: the
// downloads start over when they would pass one, the pushed entries stay,
// and a push that would pass one is dropped.
TEST_F(ResourceCacheTest, StoresAreBoundedPerEntryAndInTotal)
{
    struct Case {
        const char* what;
        uint64_t indexBytes;
        size_t answers;
        size_t answerBytes;
        size_t nameBytes;
        size_t pushBytes;
    };
    const Case cases[] = {
        {"eight large answers", 16 << 20, 8, 256 * 1024, 8, 200 * 1024},
        {"small answers, long names", 4096, 60, 10, 200, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = dir.folder() + "data" + std::to_string(c.answers) + "/";
        Win32ResourceCache::Limits limits;
        limits.entryBytes = 256 * 1024;
        limits.totalBytes = 1024 * 1024;
        limits.indexBytes = c.indexBytes;
        auto folderBytes = [&] {
            uint64_t total = 0;
            for (const auto& entry : fs::directory_iterator(at))
                total += entry.is_regular_file() ? entry.file_size() : 0;
            return total;
        };
        auto named = [&](const std::string& base, size_t i) {
            std::string name = base + std::to_string(i) + "-";
            name.resize(std::max(name.size(), c.nameBytes), 'n');
            return name;
        };
        std::vector<std::string> pushed;
        {
            Win32ResourceCache cache;
            cache.setLimits(limits);
            cache.init(at);
            ASSERT_TRUE(put(cache, "saved", "kept", -1));
            pushed.push_back("saved");
            EXPECT_FALSE(put(cache, "too-big", std::string(limits.entryBytes + 1, 'x'), 1));
            EXPECT_EQ(cache.entries().count("too-big"), 0u);
            for (size_t i = 0; i < c.answers; ++i) {
                const std::string name = named("answer", i);
                const std::string body(c.answerBytes, char('a' + i % 26));
                EXPECT_TRUE(put(cache, name, body, 1)) << i;
                EXPECT_EQ(get(cache, name, 0), body) << i;
                EXPECT_LE(folderBytes(), limits.totalBytes) << i;
                EXPECT_LE(fs::file_size(cache.indexPath()), limits.indexBytes) << i;
                EXPECT_EQ(cache.storedBytes(), folderBytes()) << i;
            }
            EXPECT_EQ(get(cache, "saved", 0), "kept");

            bool refused = false;
            for (size_t i = 0; i < 200 && !refused; ++i) {
                const std::string name = named("push", i);
                refused = !put(cache, name, std::string(c.pushBytes, 'p'), -1);
                if (!refused)
                    pushed.push_back(name);
            }
            EXPECT_TRUE(refused) << "pushes fill what is left and then are dropped";
            EXPECT_LE(folderBytes(), limits.totalBytes);
            EXPECT_LE(fs::file_size(cache.indexPath()), limits.indexBytes);
        }
        Win32ResourceCache reopened;
        reopened.setLimits(limits);
        reopened.init(at);
        for (const std::string& name : pushed)
            EXPECT_NE(get(reopened, name, 0), "<none>") << name;
        for (const auto& [name, entry] : reopened.entries())
            EXPECT_EQ(get(reopened, name, 0).size(), size_t(entry.length)) << name;
        EXPECT_EQ(reopened.storedBytes(), folderBytes());
    }
}

TEST_F(ResourceCacheTest, ByteArrayFormDeliversAFreshCopy)
{
    Win32ResourceCache cache;
    cache.init(folder);
    QXByteArray in;
    in.init(3);
    in.data()[0] = 'a';
    in.data()[1] = 0;
    in.data()[2] = 'c';
    in.setPosition(2);
    cache.put("n", in, 0);
    QXByteArray* out = cache.get("n", 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(bytesText(out), std::string("a\0c", 3));
    EXPECT_EQ(out->getPosition(), 0u);
    EXPECT_TRUE(out->resUrl.empty());
    out->destroy();

    // An empty array is an entry like any other.
    QXByteArray empty;
    cache.put("empty", empty, -1);
    ASSERT_EQ(cache.entries().count("empty"), 1u);
    EXPECT_EQ(cache.entries().at("empty").length, 0);
    out = cache.get("empty", 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getLength(), 0u);
    out->destroy();
}

// A blob file that went missing (or was cut short) is a miss for the records
// that point into it and for nothing else: the other records stay, the index
// is written again without the lost ones, and what is stored next is found
// at the next start.
TEST_F(ResourceCacheTest, AMissingBlobLosesOnlyItsOwnRecords)
{
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"every blob there", [] {}, {"a", "b", "c", "p"}},
        {"blob 1 missing", [&] { fs::remove(folder + "1.data"); }, {"b", "p"}},
        {"blob 2 missing", [&] { fs::remove(folder + "2.data"); }, {"a", "c", "p"}},
        {"blob 0 missing", [&] { fs::remove(folder + "0.data"); }, {"a", "b", "c"}},
        {"blob 2 cut short", [&] { fs::resize_file(folder + "2.data", 2); }, {"a", "c", "p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeFile(folder + "0.data", std::string("pushed"));
        writeFile(folder + "1.data", std::string("alphagamma"));
        writeFile(folder + "2.data", std::string("beta"));
        std::vector<uint8_t> index;
        for (const auto& r :
             {indexRecord(1, "a", {0, 1, 0, 5}), indexRecord(1, "b", {0, 2, 0, 4}), indexRecord(1, "x", {0, 7, 0, 3}),
              indexRecord(1, "p", {0, 0, 0, 6}), indexRecord(1, "c", {0, 1, 5, 5})})
            index.insert(index.end(), r.begin(), r.end());
        writeFile(folder + "index.data", index);
        c.damage();

        std::vector<std::string> names;
        {
            Win32ResourceCache cache;
            cache.init(folder);
            for (const auto& [name, entry] : cache.entries())
                names.push_back(name);
            EXPECT_EQ(names, c.kept);
            // The record for blob 7, which the folder never held, is gone
            // from the file too: the index holds the kept records alone.
            EXPECT_EQ(readAll(cache.indexPath()).size(), c.kept.size() * (20 + 1));
            EXPECT_EQ(cache.storedBytes(), fs::file_size(cache.indexPath()) + (fs::exists(folder + "0.data") ? 6 : 0) +
                                               (fs::exists(folder + "1.data") ? 10 : 0) +
                                               (fs::exists(folder + "2.data") ? fs::file_size(folder + "2.data") : 0));
            EXPECT_TRUE(put(cache, "n", "new", 0));
        }
        Win32ResourceCache reopened;
        reopened.init(folder);
        EXPECT_EQ(reopened.entries().size(), c.kept.size() + 1);
        EXPECT_EQ(get(reopened, "n", 0), "new");
        const std::map<std::string, std::string> contents = {
            {"a", "alpha"}, {"b", "beta"}, {"c", "gamma"}, {"p", "pushed"}};
        for (const std::string& name : c.kept)
            EXPECT_EQ(get(reopened, name, 0), contents.at(name)) << name;
    }
}

// A start takes only the blob numbers the folder holds: a record naming a
// number far past them is a miss found at once, not a walk over every number
// below it, and a blob that does exist under a large number is served.
TEST_F(ResourceCacheTest, ALargeBlobNumberCostsOneLookupAtStart)
{
    const int32_t numbers[] = {1000000, INT32_MAX};
    for (int32_t number : numbers) {
        SCOPED_TRACE(number);
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::vector<uint8_t> index = indexRecord(5, "x.txt", {0, number, 0, 0});
        const std::vector<uint8_t> far = indexRecord(3, "far", {0, number - 1, 0, 4});
        index.insert(index.end(), far.begin(), far.end());
        writeFile(folder + "index.data", index);
        writeFile(folder + std::to_string(number - 1) + ".data", std::string("FAR!"));

        const auto start = std::chrono::steady_clock::now();
        Win32ResourceCache cache;
        cache.init(folder);
        EXPECT_TRUE(put(cache, "next", "stored", 0));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 1.0);
        EXPECT_EQ(cache.entries().count("x.txt"), 0u);
        EXPECT_EQ(get(cache, "far", 0), "FAR!");
        EXPECT_EQ(cache.entries().at("next").fileNumber, 1);
        EXPECT_EQ(get(cache, "next", 0), "stored");
    }
}
