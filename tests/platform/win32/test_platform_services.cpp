#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetsModule.h"
#include "assets/Win32Loader.h"
#include "assets/Win32ResourceCache.h"
#include "core/EngineModules.h"
#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXXML.h"
#include "platform/win32/Win32Platform.h"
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
    EXPECT_EQ(config->items[0].values.size(), 3u);

    std::unique_ptr<QXConfigFile> missing(platform.loadConfig(temp.file("no-such.ini").c_str()));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->numItems(), 0);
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
    platform.saveConfig("/nonexistent-dir/x.ini", &config);
}

TEST(PlatformCache, PushedResourcesSurviveCleanCacheDownloadsDoNot)
{
    TempFolder temp;
    std::string folder = temp.folder();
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

    // The rewritten index is what a fresh start reads.
    Win32ResourceCache reread;
    reread.init(folder);
    EXPECT_EQ(reread.entries().count("saved/slot1"), 1u);
    EXPECT_EQ(reread.entries().count("http://host/a.png"), 0u);
}
