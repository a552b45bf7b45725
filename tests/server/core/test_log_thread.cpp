#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "ServerTestSupport.h"
#include "server/core/LogThread.h"

namespace {

time_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm when {};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    when.tm_isdst = -1;
    return std::mktime(&when);
}

class LogThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir("log", 0777), 0);
        now.store(localTime(2024, 5, 1, 12, 0, 0));
        writer.reset(new LogThread([this]() { return now.load(); }));
        writer->start();
    }

    // Queues a line at the given calendar time and waits until it is written.
    void lineAt(time_t when, int id, const char* text)
    {
        now.store(when);
        writer->writeCLog(id, text);
        ASSERT_TRUE(waitFor([this]() { return writer->isDrained(); }));
    }

    void stopWriter()
    {
        writer->requestStop();
        writer->join();
    }

    TempWorkingFolder dir;
    std::atomic<time_t> now{0};
    std::unique_ptr<LogThread> writer;
};

}  // namespace

TEST_F(LogThreadTest, RotatingFileGetsHeaderStampAndNamePattern)
{
    const time_t start = now.load();
    ASSERT_TRUE(writer->registerLogFile(5, "./log/trade", 11, "HEAD\n", 5, 60));
    // A second registration of the same id keeps the first.
    EXPECT_FALSE(writer->registerLogFile(5, "./log/other", 11, "", 0, 0));

    lineAt(start, 5, "first");
    lineAt(start + 30, 5, "second");
    lineAt(start + 61, 5, "third");
    stopWriter();

    EXPECT_EQ(readFile("log/trade_2024-05-01-12-00.log"),
              "HEAD\n2024-05-01 12:00:00,first\n2024-05-01 12:00:30,second\n");
    EXPECT_EQ(readFile("log/trade_2024-05-01-12-01.log"), "HEAD\n2024-05-01 12:01:01,third\n");
    EXPECT_FALSE(fileExists("log/other.log"));
}

TEST_F(LogThreadTest, FileWithContentGetsNoSecondHeaderAndUnknownIdsAreDropped)
{
    writeFile("log/plain.log", "old\n");
    ASSERT_TRUE(writer->registerLogFile(0, "./log/plain", 11, "HEAD\n", 5, 0));
    lineAt(now.load(), 0, "a");
    lineAt(now.load(), 77, "never registered");
    lineAt(now.load(), 0, "b");
    stopWriter();
    EXPECT_EQ(readFile("log/plain.log"), "old\n2024-05-01 12:00:00,a\n2024-05-01 12:00:00,b\n");
}

TEST_F(LogThreadTest, OverlongLinesGoToTheUrgentFile)
{
    ASSERT_TRUE(writer->registerLogFile(7, "./log/big", 9, "", 0, 0));
    const std::string fits(LogThread::LINE_CAPACITY - 1, 'x');
    const std::string tooLong(LogThread::LINE_CAPACITY, 'y');
    lineAt(now.load(), 7, fits.c_str());
    lineAt(now.load(), 7, tooLong.c_str());
    stopWriter();
    EXPECT_EQ(readFile("log/big.log"), "2024-05-01 12:00:00," + fits + "\n");
    EXPECT_EQ(readFile("log/urgent_write.log"), "WriteCLog msgLen exceed 7 " + tooLong);
}

TEST_F(LogThreadTest, RefusedRegistrationsTakeNoSlot)
{
    const std::string longName = "./log/" + std::string(59, 'n');
    ASSERT_EQ(longName.size(), 65u);
    // Slots 1 to 126, leaving exactly one.
    for (int id = 0; id < LogThread::SLOT_COUNT - 2; ++id) {
        const std::string name = "./log/f" + std::to_string(id);
        ASSERT_TRUE(writer->registerLogFile(id, name.c_str(), static_cast<int>(name.size()), "", 0, 0));
    }
    EXPECT_FALSE(writer->registerLogFile(500, longName.c_str(), 65, "", 0, 0));
    EXPECT_FALSE(writer->registerLogFile(501, "./log/h", 7, std::string(513, 'h').c_str(), 513, 0));
    EXPECT_FALSE(writer->registerLogFile(LogThread::MAX_LOG_ID + 1, "./log/x", 7, "", 0, 0));
    EXPECT_FALSE(writer->hasFile(500));
    EXPECT_TRUE(writer->registerLogFile(502, "./log/last", 10, "", 0, 0));
    EXPECT_FALSE(writer->registerLogFile(503, "./log/none", 10, "", 0, 0));
    // Lines of the last slot (beyond any earlier one) are written and flushed.
    lineAt(now.load(), 502, "tail");
    stopWriter();
    EXPECT_EQ(readFile("log/last.log"), "2024-05-01 12:00:00,tail\n");
}

TEST_F(LogThreadTest, ReopenStartsANewFileUnderTheSameName)
{
    ASSERT_TRUE(writer->registerLogFile(1, "./log/moved", 11, "", 0, 0));
    lineAt(now.load(), 1, "before");
    // A log rotated away by an outside tool: after a reopen the writer
    // creates the name again instead of writing into the moved file.
    ASSERT_TRUE(waitFor([]() { return readFile("log/moved.log").size() > 0; }, std::chrono::seconds(3)));
    ASSERT_EQ(rename("log/moved.log", "log/moved.old"), 0);
    writer->requestReopen();
    ASSERT_TRUE(waitFor([]() { return fileExists("log/moved.log"); }, std::chrono::seconds(3)));
    lineAt(now.load(), 1, "after");
    stopWriter();
    EXPECT_EQ(readFile("log/moved.old"), "2024-05-01 12:00:00,before\n");
    EXPECT_EQ(readFile("log/moved.log"), "2024-05-01 12:00:00,after\n");
}

TEST_F(LogThreadTest, LuaLogLinesAndTheirOverflow)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    LogThread::registerScriptApi(L, writer.get());
    ASSERT_EQ(luaL_dostring(L,
                            "_RegistLuaLogFile(3, './log/lua', '', 0)\n"
                            "_WriteLuaLog(3, 1, 'a', nil)\n"
                            "_WriteLuaLog(3, 'x', string.rep('z', 16400))\n"
                            // Ids far outside the range are refused, not wrapped.
                            "_RegistLuaLogFile(4294967301, './log/wrapped', '', 0)\n"
                            "_WriteLuaLog(1e300, 'lost')\n"
                            "_WriteLuaLog(0/0, 'lost')\n"),
              0)
        << lua_tostring(L, -1);
    EXPECT_NE(luaL_dostring(L, "_WriteLuaLog('three', 1)"), 0);
    EXPECT_NE(luaL_dostring(L, "_RegistLuaLogFile(4, {}, '', 0)"), 0);
    lua_close(L);
    ASSERT_TRUE(waitFor([this]() { return writer->isDrained(); }));
    stopWriter();
    EXPECT_EQ(readFile("log/lua.log"), "2024-05-01 12:00:00,1,\"a\",(type):nil\n");
    EXPECT_FALSE(writer->hasFile(5));
    EXPECT_FALSE(fileExists("log/wrapped.log"));
    // Only what was formatted before the value that did not fit.
    EXPECT_EQ(readFile("log/urgent_write.log"), "WriteLuaLog bufLen exceed 3 \"x\",");
}

// The ring's 8 MB become resident as lines pass through them: a writer made
// at start-up, before any line, costs next to nothing.
#if defined(__SANITIZE_THREAD__)
#define QX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QX_THREAD_SANITIZER 1
#endif
#endif

TEST(LogThreadMemory, TheRingIsNotMadeResidentBeforeLinesUseIt)
{
#if defined(QX_THREAD_SANITIZER)
    GTEST_SKIP() << "the thread sanitizer's allocator fills every block it hands out";
#endif
    auto residentBytes = [] {
        long pages = 0;
        long resident = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = -1;
        if (statm)
            std::fclose(statm);
        return resident * sysconf(_SC_PAGESIZE);
    };
    const long before = residentBytes();
    ASSERT_GT(before, 0);
    auto writer = std::make_unique<LogThread>();
    const long grown = residentBytes() - before;
    EXPECT_LT(grown, 3L << 20) << "the ring of " << LogThread::RING_CAPACITY << " lines was filled at start";
}
