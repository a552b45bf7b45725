#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetsModule.h"
#include "assets/Win32Loader.h"
#include "assets/Win32ResourceCache.h"
#include "core/EngineModules.h"
#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXData.h"
#include "core/QXStringVector.h"
#include "core/QXXML.h"
#include "core/ScriptStore.h"
#include "platform/win32/QXPlatformServices.h"
#include "platform/win32/Win32Platform.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/PeakLiveBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"
#include "win32/WinBase.h"

namespace {

struct Buffer {
    std::unique_ptr<unsigned char[]> bytes;
    int length = 0;
};

Buffer deflateBytes(Win32Platform& platform, const std::string& text)
{
    Buffer out;
    out.bytes.reset(platform.compress(reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()), &out.length));
    return out;
}

}  // namespace

TEST(PlatformInstance, PointsAtTheStaticPlatformBeforeMain)
{
    EXPECT_EQ(QXPlatform::instance, &Win32Platform::shared());
    EXPECT_STREQ(QXPlatform::instance->getDriverName(), "DirectX9");
    std::unique_ptr<QXXML> xml(QXPlatform::instance->createXML());
    EXPECT_NE(xml, nullptr);
}

TEST(PlatformInstance, LoadersComeFromTheAssetLibraryOnceWired)
{
    Win32Platform& platform = Win32Platform::shared();
    platform.useModules(nullptr);
    EXPECT_EQ(platform.createLoader(), nullptr);
    EngineModules modules;
    registerAssetsModule(modules);
    platform.useModules(&modules);
    std::unique_ptr<QXLoader> loader(platform.createLoader());
    platform.useModules(nullptr);
    EXPECT_NE(dynamic_cast<Win32Loader*>(loader.get()), nullptr);
}

TEST(PlatformInstance, ExitGameDisposesTheMainStageOnlyWhileItLives)
{
    struct StageStandIn : QXObject {
        explicit StageStandIn(int* count) : disposals(count) {}
        void dispose() override { ++*disposals; }
        int* disposals;
    };
    Win32Platform& platform = Win32Platform::shared();
    int disposals = 0;
    auto* stage = new StageStandIn(&disposals);
    platform.setMainWindow(stage, nullptr);
    platform.exitGame(0);
    EXPECT_EQ(disposals, 1);
    // A stage deleted without telling the platform (a second stage, a test
    // fixture) must not be disposed after its death.
    delete stage;
    platform.exitGame(0);
    EXPECT_EQ(disposals, 1);
    platform.setMainWindow(nullptr, nullptr);
}

TEST(PlatformZlib, RoundTripAndGrowth)
{
    Win32Platform platform;
    // Highly compressible: the output is far more than 1.5 times the input,
    // so the buffer must grow several times.
    std::string text(300000, 'q');
    text += "end";
    Buffer packed = deflateBytes(platform, text);
    ASSERT_NE(packed.bytes, nullptr);
    EXPECT_LT(packed.length, 2000);
    int length = 0;
    std::unique_ptr<unsigned char[]> plain(platform.uncompress(packed.bytes.get(), packed.length, &length));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.get()), static_cast<size_t>(length)), text);

    // Bytes after the end of the stream are not part of it: a script's
    // uncompress has always ignored them (pack records refuse them).
    std::vector<unsigned char> trailed(packed.bytes.get(), packed.bytes.get() + packed.length);
    trailed.insert(trailed.end(), {'j', 'u', 'n', 'k'});
    plain.reset(platform.uncompress(trailed.data(), static_cast<int>(trailed.size()), &length));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.get()), static_cast<size_t>(length)), text);

    Buffer empty = deflateBytes(platform, "");
    ASSERT_NE(empty.bytes, nullptr);
    plain.reset(platform.uncompress(empty.bytes.get(), empty.length, &length));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(length, 0);
}

TEST(PlatformZlib, BadInputFailsInsteadOfHanging)
{
    Win32Platform platform;
    Buffer packed = deflateBytes(platform, std::string(5000, 'x') + "tail");
    ASSERT_NE(packed.bytes, nullptr);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string stream(reinterpret_cast<char*>(packed.bytes.get()), static_cast<size_t>(packed.length));
    std::string corrupt = stream;
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() - 1] ^= 0x55;
    const Case cases[] = {
        {"one byte", std::string(1, '\x78')},
        {"two bytes", std::string("\x78\x9c", 2)},
        {"not zlib at all", "plain text, not a stream"},
        {"cut off", stream.substr(0, stream.size() - 6)},
        {"corrupted", corrupt},
    };
    for (const Case& c : cases) {
        int length = -1;
        std::unique_ptr<unsigned char[]> out(platform.uncompress(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                                                 static_cast<int>(c.bytes.size()), &length));
        EXPECT_EQ(out, nullptr) << c.what;
    }
    int length = 0;
    EXPECT_EQ(platform.uncompress(nullptr, 4, &length), nullptr);
    EXPECT_EQ(platform.uncompress(packed.bytes.get(), 0, &length), nullptr);
}

TEST(PlatformZlib, OutputIsCappedByTheLimit)
{
    Win32Platform platform;
    Buffer packed = deflateBytes(platform, std::string(1 << 20, '\0'));
    ASSERT_NE(packed.bytes, nullptr);
    int length = 0;
    std::unique_ptr<unsigned char[]> out(
        Win32Platform::uncompressWithLimit(packed.bytes.get(), packed.length, &length, 64 * 1024));
    EXPECT_EQ(out, nullptr);
    out.reset(Win32Platform::uncompressWithLimit(packed.bytes.get(), packed.length, &length, 1 << 20));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(length, 1 << 20);
    EXPECT_GE(Win32Platform::inflateLimit(), std::size_t(256) << 20);
}

TEST(PlatformText, ConvertBetweenAnsiAndUtf8)
{
    Win32Platform platform;
    const char* utf8 = platform.convert("\xD6\xD0\xCE\xC4 ok", false);
    EXPECT_STREQ(utf8, "\xE4\xB8\xAD\xE6\x96\x87 ok");
    std::string first = utf8;
    const char* ansi = platform.convert(first.c_str(), true);
    EXPECT_STREQ(ansi, "\xD6\xD0\xCE\xC4 ok");
    EXPECT_STREQ(platform.convert("", true), "");
    EXPECT_STREQ(platform.convert(nullptr, false), "");
}

TEST(PlatformClock, StartsAtZeroAndCountsMilliseconds)
{
    Win32Platform platform;
    EXPECT_EQ(platform.getSystemTime(), 0);
    Sleep(25);
    int later = platform.getSystemTime();
    EXPECT_GE(later, 25);
    EXPECT_LT(later, 5000);
    EXPECT_GT(platform.getMemory(), 1.0f);
}

TEST(PlatformDates, PackedDateWeekAndTime)
{
    // Day arithmetic below assumes no daylight-saving shifts.
    setenv("TZ", "UTC", 1);
    tzset();
    Win32Platform platform;
    std::time_t now = std::time(nullptr);
    std::tm today = {};
    gmtime_r(&now, &today);
    int date = platform.getTimeDate(0);
    EXPECT_EQ(date, (today.tm_year + 1900) * 10000 + (today.tm_mon + 1) * 100 + today.tm_mday);

    // 1 January 2023 was a Sunday; count whole days from today to it.
    std::tm midnight = today;
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    std::tm target = {};
    target.tm_year = 123;
    target.tm_mon = 0;
    target.tm_mday = 1;
    long offset = static_cast<long>((timegm(&target) - timegm(&midnight)) / 86400);
    ASSERT_EQ(platform.getTimeDate(static_cast<int>(offset)), 20230101);
    EXPECT_EQ(platform.getTimeWeek(static_cast<int>(offset)), 0);
    EXPECT_EQ(platform.getTimeDate(static_cast<int>(offset - 1)), 20221231);
    EXPECT_EQ(platform.getTimeWeek(static_cast<int>(offset - 1)), 6 * 1000 + 364);
    // Offsets whose year has no yyyymmdd form in an int answer 0.
    for (int far : {INT_MAX, INT_MIN})
        EXPECT_EQ(platform.getTimeDate(far), 0) << far;
    int hhmmss = platform.getTimeTime(0);
    EXPECT_GE(hhmmss, 0);
    EXPECT_LT(hhmmss, 240000);
    EXPECT_LT(hhmmss % 100, 60);
    unsetenv("TZ");
    tzset();
}

TEST(PlatformConfig, LoadRules)
{
    Win32Platform platform;
    TempFolder temp;
    std::string path = temp.file("rules.ini");
    writeFile(path,
              "orphan=1\r\n"
              "[main]\r\n"
              "k = a b\r\n"
              "quoted = \"x y\"\n"
              "\r\n"
              "no pair here\r\n"
              "=empty key\r\n"
              "k2=v=w\r\n"
              "[]\r\n"
              "lost=1\r\n"
              "[main]\r\n"
              "k=replaced\r\n");
    std::unique_ptr<QXConfigFile> config(platform.loadConfig(path.c_str()));
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->numItems(), 1);
    EXPECT_STREQ(config->getItemVal("main", "k"), "replaced");
    EXPECT_STREQ(config->getItemVal("main", "quoted"), "x y");
    EXPECT_STREQ(config->getItemVal("main", "k2"), "v=w");
    EXPECT_EQ(config->getItemVal("main", "orphan"), nullptr);
    EXPECT_EQ(config->getItemVal("main", "lost"), nullptr);
    EXPECT_EQ(config->items()[0].values.size(), 3u);

    std::unique_ptr<QXConfigFile> missing(platform.loadConfig(temp.file("no-such.ini").c_str()));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->numItems(), 0);
}

// loadConfig kept a line loop of its own over addItem and setItemVal, each
// searching the whole config: 80,000 keys took 10.5 s and 160,000 took
// 25.5 s, where the asset queue read the same file in 0.15 s. config.ini at
// start goes the same way. It now reads through the one config parser: four
// times the keys take about four times as long (best of five, in one run).
TEST(PlatformConfig, LoadTakesTimeLinearInTheKeys)
{
    Win32Platform platform;
    TempFolder temp;
    const auto seconds = [&](int keys) {
        std::string text = "[default]\r\n";
        for (int i = 0; i < keys; ++i)
            text += "key" + std::to_string(i) + " = value " + std::to_string(i) + "\r\n";
        const std::string path = temp.file("k" + std::to_string(keys) + ".ini");
        writeFile(path, text);
        // The processor time of this thread: the wall time of a busy
        // machine also holds the waits for a core.
        timespec before{}, after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        std::unique_ptr<QXConfigFile> config(platform.loadConfig(path.c_str()));
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        const double took = static_cast<double>(after.tv_sec - before.tv_sec) +
                            static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e9;
        EXPECT_STREQ(config->getItemVal("default", "key" + std::to_string(keys - 1)),
                     ("value" + std::to_string(keys - 1)).c_str());
        EXPECT_EQ(config->items()[0].values.size(), static_cast<size_t>(keys));
        return took;
    };
    double small = 1e9, large = 1e9;
    for (int round = 0; round < 5; ++round) {
        small = std::min(small, seconds(5000));
        large = std::min(large, seconds(20000));
    }
    std::printf("loadConfig: %.3f s for 5,000 keys, %.3f s for 20,000\n", small, large);
    EXPECT_LT(large, 8 * small + 0.05) << small << " s for 5,000 keys, " << large << " s for 20,000";
}

TEST(PlatformConfig, SaveWritesCrLfAndAnEmptyLinePerSection)
{
    Win32Platform platform;
    QXConfigFile config;
    config.addItem("s");
    config.setItemVal("s", "a", "1");
    config.addItem("t");
    // Backslashes in paths work as separators.
    TempFolder temp;
    std::string path = temp.path() + "\\saved.ini";
    platform.saveConfig(path.c_str(), &config);
    EXPECT_EQ(readFile(temp.file("saved.ini")), "[s]\r\na=1\r\n\r\n[t]\r\n\r\n");
    std::unique_ptr<QXConfigFile> back(platform.loadConfig(path.c_str()));
    EXPECT_STREQ(back->getItemVal("s", "a"), "1");
    EXPECT_TRUE(back->hasItem("t"));
    // A save that cannot land says so, naming the path and the reason.
    testing::internal::CaptureStdout();
    platform.saveConfig("/nonexistent-dir/x.ini", &config);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "IO_ERROR: cannot write /nonexistent-dir/x.ini: No such file or directory\n");
}

TEST(PlatformCache, PushedResourcesSurviveCleanCacheDownloadsDoNot)
{
    TempFolder temp;
    std::string folder = temp.folder();
    {
        Win32ResourceCache cache;
        cache.init(folder);
        ASSERT_EQ(QXResourceCache::instance, &cache);

        QXByteArray pushed;
        pushed.writeUTFBytes("kept");
        const unsigned char downloaded[] = {'g', 'o', 'n', 'e'};
        ASSERT_TRUE(cache.putBytes("http://host/a.png", downloaded, sizeof downloaded, 1));
        Win32Platform& platform = *static_cast<Win32Platform*>(QXPlatform::instance);
        EngineModules modules;
        registerAssetsModule(modules);
        platform.useModules(&modules);
        platform.pushResource("saved/slot1", &pushed);

        platform.cleanCache();
        platform.useModules(nullptr);

        std::vector<uint8_t> out;
        EXPECT_FALSE(cache.getBytes("http://host/a.png", 0, out));
        ASSERT_TRUE(cache.getBytes("saved/slot1", -1, out));
        EXPECT_EQ(std::string(out.begin(), out.end()), "kept");
    }

    // The rewritten index is what a fresh start reads.
    Win32ResourceCache reread;
    reread.init(folder);
    EXPECT_EQ(reread.entries().count("saved/slot1"), 1u);
    EXPECT_EQ(reread.entries().count("http://host/a.png"), 0u);
}

namespace {

void writeText(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

std::string readText(const std::string& path)
{
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[256];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            text.append(chunk, n);
        std::fclose(file);
    }
    return text;
}

std::vector<std::string> sorted(const QXStringVector* list)
{
    std::vector<std::string> out;
    for (int i = 0; list && i < list->size(); ++i)
        out.push_back(list->get(i));
    std::sort(out.begin(), out.end());
    return out;
}

// A PNG in memory through libpng's simplified writer.
std::vector<unsigned char> encodePng(png_uint_32 format, int width, int height,
                                     const std::vector<unsigned char>& pixels)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::vector<unsigned char> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
    out.resize(size);
    return out;
}

}  // namespace

TEST(PlatformFolders, ForeachDirListsRelativePathsFoldersWithASlash)
{
    TempFolder folder;
    writeText(folder.file("x.txt"), "x");
    ASSERT_EQ(mkdir(folder.file("sub").c_str(), 0755), 0);
    writeText(folder.file("sub/y.txt"), "y");
    Win32Platform& platform = Win32Platform::shared();
    const std::vector<std::string> flat = {"sub/", "x.txt"};
    const std::vector<std::string> deep = {"sub/", "sub/y.txt", "x.txt"};
    EXPECT_EQ(sorted(platform.foreachDir(folder.path().c_str(), false)), flat);
    EXPECT_EQ(sorted(platform.foreachDir(folder.folder().c_str(), true)), deep);
    // Backslashes are separators too; a folder's contents follow it at once.
    std::string backslashed = folder.path() + "\\sub\\";
    EXPECT_EQ(sorted(platform.foreachDir(backslashed.c_str(), false)), std::vector<std::string>{"y.txt"});
    QXStringVector* list = platform.foreachDir(folder.path().c_str(), true);
    for (int i = 0; i < list->size(); ++i) {
        if (std::string(list->get(i)) == "sub/") {
            ASSERT_LT(i + 1, list->size());
            EXPECT_EQ(std::string(list->get(i + 1)), "sub/y.txt");
        }
    }
    // A missing folder lists nothing, and replaces the previous list.
    EXPECT_EQ(platform.foreachDir(folder.file("none").c_str(), true)->size(), 0);
}

TEST(PlatformFolders, ALinkBackToAParentIsListedButNotFollowed)
{
    TempFolder folder;
    ASSERT_EQ(mkdir(folder.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink(folder.path().c_str(), folder.file("sub/up").c_str()), 0);
    const std::vector<std::string> deep = {"sub/", "sub/up/"};
    EXPECT_EQ(sorted(Win32Platform::shared().foreachDir(folder.path().c_str(), true)), deep);
}

TEST(PlatformScripts, GetScriptDataNormalisesAsTheStoreDoesButKeepsBackslashes)
{
    ScriptStore& store = ScriptStore::instance();
    store.put("/scripts/a.lua", "return 1", 8);
    Win32Platform& platform = Win32Platform::shared();
    const ScriptData* plain = platform.getScriptData("scripts/a.lua");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::string(plain->data, plain->length), "return 1");
    EXPECT_EQ(platform.getScriptData("./scripts/a.lua"), plain);
    EXPECT_EQ(platform.getScriptData("/scripts/a.lua"), plain);
    EXPECT_EQ(platform.getScriptData("scripts/b.lua"), nullptr);
    EXPECT_EQ(platform.getScriptData(nullptr), nullptr);
    // Backslashes stay as they are, so such a name finds nothing; a name of
    // one character is taken as it is.
    EXPECT_EQ(platform.getScriptData("scripts\\a.lua"), nullptr);
    EXPECT_EQ(platform.getScriptData(".\\scripts\\a.lua"), nullptr);
    store.put("a", "return 2", 8);
    const ScriptData* single = platform.getScriptData("a");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(std::string(single->data, single->length), "return 2");
    store.clear();
}

std::vector<unsigned char> rowOf(const Win32Platform::PngRows& rows, int y)
{
    return std::vector<unsigned char>(rows.row(y), rows.row(y) + static_cast<std::size_t>(rows.width) * 4);
}

TEST(PlatformPng, RowsAreRgbaWithBlackClearInPicturesWithoutAlpha)
{
    // 2 x 1 RGB: black, then red.
    std::vector<unsigned char> rgb = encodePng(PNG_FORMAT_RGB, 2, 1, {0, 0, 0, 255, 0, 0});
    Win32Platform::PngRows rows;
    ASSERT_TRUE(Win32Platform::decodePngRows(rgb.data(), rgb.size(), rows));
    EXPECT_EQ(rows.width, 2);
    EXPECT_EQ(rows.height, 1);
    EXPECT_EQ(rowOf(rows, 0), (std::vector<unsigned char>{0, 0, 0, 0, 255, 0, 0, 255}));
    // A picture with alpha of its own keeps it, black included.
    std::vector<unsigned char> rgba = encodePng(PNG_FORMAT_RGBA, 1, 2, {0, 0, 0, 200, 1, 2, 3, 4});
    ASSERT_TRUE(Win32Platform::decodePngRows(rgba.data(), rgba.size(), rows));
    EXPECT_EQ(rowOf(rows, 0), (std::vector<unsigned char>{0, 0, 0, 200}));
    EXPECT_EQ(rowOf(rows, 1), (std::vector<unsigned char>{1, 2, 3, 4}));
    // Grey is widened to four bytes a pixel as well.
    std::vector<unsigned char> grey = encodePng(PNG_FORMAT_GRAY, 1, 1, {9});
    ASSERT_TRUE(Win32Platform::decodePngRows(grey.data(), grey.size(), rows));
    EXPECT_EQ(rowOf(rows, 0).size(), 4u);
    EXPECT_EQ(rows.pixels.size(), 4u);
}

TEST(PlatformPng, DamagedOrMissingFilesGiveNothing)
{
    std::vector<unsigned char> png = encodePng(PNG_FORMAT_RGB, 4, 4, std::vector<unsigned char>(48, 7));
    Win32Platform::PngRows rows;
    for (std::size_t cut : {std::size_t(0), std::size_t(8), std::size_t(40), png.size() / 2}) {
        rows = Win32Platform::PngRows();
        EXPECT_FALSE(Win32Platform::decodePngRows(png.data(), cut, rows)) << cut;
        EXPECT_TRUE(rows.pixels.empty()) << cut;
    }
    // A header claiming a huge picture is refused before anything is allocated.
    std::vector<unsigned char> huge = png;
    const unsigned char big[4] = {0x00, 0x10, 0x00, 0x00};
    std::copy(big, big + 4, huge.begin() + 16);
    std::copy(big, big + 4, huge.begin() + 20);
    EXPECT_FALSE(Win32Platform::decodePngRows(huge.data(), huge.size(), rows));
    EXPECT_FALSE(Win32Platform::loadPngRows("/nonexistent/none.png", rows));
    TempFolder folder;
    const std::string path = folder.file("p.png");
    writeText(path, std::string(png.begin(), png.end()));
    EXPECT_TRUE(Win32Platform::loadPngRows(path.c_str(), rows));
    EXPECT_EQ(rows.height, 4);
}

TEST(PlatformPng, ChunksLongerThanTheirFileAreRefusedBeforeAllocating)
{
    const std::string dir = std::string(QX_SOURCE_DIR) + "/tests/fuzz/regressions/fuzz_png_rows/";
    LargestAllocation::available();
    for (const char* kind : {"sPLT", "tEXt", "zTXt", "iTXt", "eXIf"}) {
        std::ifstream file(dir + "chunk-past-its-data-" + kind + ".png", std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                               std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << kind;
        LargestAllocation::reset();
        Win32Platform::PngRows rows;
        EXPECT_FALSE(Win32Platform::decodePngRows(bytes.data(), bytes.size(), rows)) << kind;
        EXPECT_LT(LargestAllocation::get(), std::size_t(1) << 20) << kind;
    }
    // A text chunk that its file does hold still decodes.
    std::vector<unsigned char> png = encodePng(PNG_FORMAT_RGB, 1, 1, {1, 2, 3});
    const unsigned char text[] = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 0xdc, 0x49, 0xa2, 0x3b};
    png.insert(png.begin() + 33, std::begin(text), std::end(text));
    Win32Platform::PngRows rows;
    EXPECT_TRUE(Win32Platform::decodePngRows(png.data(), png.size(), rows));
}

// A PNG chunk: length, type, data and check value.
void appendChunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& data)
{
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(static_cast<unsigned char>(length >> shift));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0, png.data() + start, static_cast<uInt>(png.size() - start));
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(static_cast<unsigned char>(crc >> shift));
}

// The map's tile reader took any header of up to 2^26 pixels: a 57-byte file
// (a header of 8,192 x 8,192, an empty data chunk) had it allocate 256 MB
// before libpng found no data, where the texture reader refuses the same
// header, as the file cannot hold such a picture. Both now keep one rule.
TEST(PlatformPng, HeadersTheTextureReaderRefusesAllocateNothing)
{
    if (!PeakLiveBytes::available())
        GTEST_SKIP() << "live bytes are counted by the sanitizer's allocator";
    struct Case {
        uint32_t width, height;
        std::size_t padding;  // bytes of an ancillary chunk after the header
        bool fits;
    };
    const Case cases[] = {
        {8192, 8192, 0, false},    // 2^26 pixels in 57 bytes
        {16384, 4096, 0, false},   // the same pixels as a strip
        {4096, 4096, 2100, true},  // a file that could hold it: read, and fails on its missing data
        {1024, 1024, 0, false},    // 4 MB in 57 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " + " + std::to_string(c.padding));
        std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<unsigned char> header;
        for (uint32_t side : {c.width, c.height}) {
            for (int shift = 24; shift >= 0; shift -= 8)
                header.push_back(static_cast<unsigned char>(side >> shift));
        }
        header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
        appendChunk(png, "IHDR", header);
        if (c.padding)
            appendChunk(png, "paDd", std::vector<unsigned char>(c.padding, 0));
        appendChunk(png, "IDAT", {});
        appendChunk(png, "IEND", {});
        if (!c.padding) {
            ASSERT_EQ(png.size(), 57u);
        }
        Win32Platform::PngRows rows;
        PeakLiveBytes::reset();
        EXPECT_FALSE(Win32Platform::decodePngRows(png.data(), png.size(), rows));
        const std::size_t peak = PeakLiveBytes::get();
        EXPECT_TRUE(rows.pixels.empty());
        if (c.fits) {
            EXPECT_GE(peak, std::size_t(c.width) * c.height * 4);
        } else {
            EXPECT_LT(peak, std::size_t(1) << 20);
        }
    }
}

// The desktop's opener gets the URL as one argument, with no shell between:
// a fake xdg-open on PATH records what it was given.
TEST(PlatformUrls, NavigateHandsTheUrlToTheOpenerOrThePopup)
{
    TempFolder folder;
    const std::string record = folder.file("opened.txt");
    const std::string opener = folder.file("xdg-open");
    // It stays a while, as a browser run by the opener would.
    writeText(opener, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + record + "'\nsleep 3\n");
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (folder.path() + ":" + oldPath).c_str(), 1);

    Win32Platform& platform = Win32Platform::shared();
    platform.useModules(nullptr);
    const char* hostile = "http://example.invalid/a b;touch $HOME/x`id`";
    const auto start = std::chrono::steady_clock::now();
    platform.navigateToURL(hostile, 0);
    // An argument that an opener would read as an option is refused.
    platform.navigateToURL("--help", 0);
    // The desktop takes UTF-8: a text of the code page is converted, whole
    // characters, a lead byte with nothing after it one replacement.
    platform.navigateToURL("http://example.invalid/\xD6\xD0?q=\xCE\xC4&r=\xD6", 0);

    EngineModules modules;
    std::vector<std::string> popups;
    bool popupWorks = true;
    modules.provide(QXBrowserService{[&](const char* url) {
        popups.push_back(url);
        return popupWorks;
    }});
    platform.useModules(&modules);
    platform.navigateToURL("http://example.invalid/popup", 1);
    // Without a pop-up, mode 1 falls back to the opener.
    popupWorks = false;
    platform.navigateToURL("http://example.invalid/fallback", 1);
    // Other modes never use the pop-up.
    platform.navigateToURL("http://example.invalid/mode2", 2);
    platform.useModules(nullptr);
    setenv("PATH", oldPath.c_str(), 1);
    // Three openers that each stay three seconds did not hold the caller.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    EXPECT_EQ(popups, (std::vector<std::string>{"http://example.invalid/popup", "http://example.invalid/fallback"}));
    // The opener runs on its own; the game does not wait for it.
    const std::string converted = "1|http://example.invalid/\xE4\xB8\xAD?q=\xE6\x96\x87&r=\xEF\xBF\xBD\n";
    const std::string expected = std::string("1|") + hostile + "\n1|http://example.invalid/fallback\n" +
                                 "1|http://example.invalid/mode2\n" + converted;
    for (int i = 0; i < 500 && readText(record).size() < expected.size(); ++i)
        usleep(10000);
    const std::string opened = readText(record);
    // Each opener appends its own line; they may finish in any order.
    for (const std::string& line : {std::string("1|http://example.invalid/fallback\n"),
                                    std::string("1|http://example.invalid/mode2\n"), converted})
        EXPECT_NE(opened.find(line), std::string::npos) << line;
    EXPECT_NE(opened.find(std::string("1|") + hostile + "\n"), std::string::npos);
    EXPECT_EQ(opened.size(), expected.size());
}

TEST(PlatformObjects, TypeTransformAcceptsTheTypeAndItsAncestorsOnly)
{
    Win32Platform& platform = Win32Platform::shared();
    QXData data;
    const QXObject::Type* own = data.getType();
    ASSERT_NE(own->parent, nullptr);
    EXPECT_EQ(platform.typeTransform(&data, own), &data);
    for (const QXObject::Type* t = own->parent; t; t = t->parent)
        EXPECT_EQ(platform.typeTransform(&data, t), &data) << t->name;
    // An ancestor is not the derived type.
    QXObject plain;
    EXPECT_EQ(platform.typeTransform(&plain, own), nullptr);
    EXPECT_EQ(platform.typeTransform(nullptr, own), nullptr);
    EXPECT_EQ(platform.typeTransform(&data, nullptr), nullptr);
}
