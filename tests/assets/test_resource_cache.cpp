#include "tests/assets/AssetsTestSupport.h"

#include "assets/Win32ResourceCache.h"

#include <sys/resource.h>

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
    auto record = [](int32_t nameLength, const std::string& name, std::vector<int32_t> values) {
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
    };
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
