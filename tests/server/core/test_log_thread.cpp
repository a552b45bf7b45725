/*
 * Runs the log writer against real files in a temporary working folder and compares their contents
 * byte for byte. Most tests share a fixture that owns a running LogThread whose time comes from an
 * atomic the test sets, so stamps and file names are fixed. The usual path is to register an id,
 * queue lines and wait until the ring is drained, then stop and join the writer before reading
 * what it left. Refused or overlong input is followed to the urgent file or the error stream. One
 * test drives LogFileSlot directly in a child process, and the last measures memory without
 * starting a writer.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "ServerTestSupport.h"
#include "server/core/LogFileSlot.h"
#include "server/core/LogThread.h"

namespace {

// Builds the time from local calendar fields, so the stamps the tests expect read the same in
// whatever time zone the machine uses.
time_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm when {};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    // A negative value lets mktime work out daylight saving itself. With the 0 left by the
    // initialiser, a zone on summer time in May would turn 12:00 into 13:00 and the expected
    // stamps would not match.
    when.tm_isdst = -1;
    return std::mktime(&when);
}

class LogThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir("log", 0777), 0);
        // Set before the writer exists, so its clock function can't hand out the initial 0.
        now.store(localTime(2024, 5, 1, 12, 0, 0));
        writer.reset(new LogThread([this]() { return now.load(); }));
        writer->start();
    }

    // Queues a line at the given calendar time and waits until it is written.
    void lineAt(time_t when, int id, const char* text)
    {
        // The clock moves before the line is queued, and the wait below keeps the next call from
        // moving it again while this line is still in the ring.
        now.store(when);
        writer->writeCLog(id, text);
        // A fatal assertion in a helper leaves just the helper: on a time-out the test body
        // carries on, with the failure recorded.
        ASSERT_TRUE(waitFor([this]() { return writer->isDrained(); }));
    }

    // Once the join returns the thread has ended and the files are final. A drained ring alone
    // doesn't promise that the bytes have reached the file.
    void stopWriter()
    {
        writer->requestStop();
        writer->join();
    }

    TempWorkingFolder dir;
    std::atomic<time_t> now{0};
    // Declared last and so destroyed first, while the clock value its function reads and the
    // working folder still exist.
    std::unique_ptr<LogThread> writer;
};

}  // namespace

TEST_F(LogThreadTest, RotatingFileGetsHeaderStampAndNamePattern)
{
    const time_t start = now.load();
    ASSERT_TRUE(writer->registerLogFile(5, "./log/trade", 11, "HEAD\n", 5, 60));
    // A second registration of the same id keeps the first.
    EXPECT_FALSE(writer->registerLogFile(5, "./log/other", 11, "", 0, 0));

    // With a period of 60, the lines at 12:00:00 and 12:00:30 share the file named 12-00. The one
    // at 12:01:01 opens 12-01, which gets its own header.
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
    // A period of 0 means no rotation: the name carries no date and stays log/plain.log.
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
    // LINE_CAPACITY - 1 characters is the longest text accepted. One more sends the whole text,
    // uncut, to the urgent file with a prefix naming the id, but without a stamp or a newline.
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
    // Three refusals follow, each over one limit: a name of 6 + 59 = 65 characters, a header of
    // 513 bytes and an id above MAX_LOG_ID. Had one of them used up the remaining slot, id 502
    // would be refused; the refusal of 503 then shows that 502 took the last one.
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

TEST_F(LogThreadTest, LogNamesStayLogFilesInsideTheServersFolder)
{
    // What a server script builds as "./log/" .. name from a client's text.
    ASSERT_EQ(mkdir("server", 0777), 0);
    ASSERT_EQ(mkdir("db", 0777), 0);
    writeFile("server/Server.lua", "print('server')\n");
    writeFile("db/game.db", "DB");
    // The process id keeps test runs going on at the same time from seeing each other's file.
    const std::string outside = "/tmp/qx_escaped_" + std::to_string(getpid());
    CapturedStream err(dir.path() + "/err.txt");
    writer->setErrorStream(err.file());
    // The explicit lengths 27 and 21 keep the zero byte inside the first two names, where a plain
    // literal would end. Names that lead out of the log folder are expected to be reported; the
    // empty one and the one of 65 characters are refused silently.
    struct Case {
        std::string name;
        bool reported;
    } cases[] = {
        {std::string("./log/../server/Server.lua\0", 27), true},
        {std::string("./log/../db/game.db\0x", 21), true},
        {"./log/../../escaped_" + std::to_string(getpid()), true},
        {"..\\" + std::string("escaped"), true},
        {outside, true},
        {"", false},
        {"./log/" + std::string(59, 'n'), false},
    };
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    LogThread::registerScriptApi(L, writer.get());
    int id = 10;
    for (const Case& c : cases) {
        lua_getglobal(L, "_RegistLuaLogFile");
        lua_pushinteger(L, id);
        lua_pushlstring(L, c.name.data(), c.name.size());
        lua_pushliteral(L, "");
        lua_pushinteger(L, 0);
        // A refused name is not a Lua error: the call still succeeds, and the refusal shows in
        // hasFile and the error stream.
        ASSERT_EQ(lua_pcall(L, 4, 0, 0), 0);
        EXPECT_FALSE(writer->hasFile(id)) << c.name;
        // A line sent to the refused id must be dropped too, without creating or changing a file.
        // The ids run from 10 to 16, clear of the 30 used below.
        writer->writeCLog(id, "from the client");
        ++id;
    }
    // A ".." that stays inside is an ordinary name.
    ASSERT_EQ(luaL_dostring(L, "_RegistLuaLogFile(30, './log/../log/kept', '', 0) _WriteLuaLog(30, 'ok')"), 0);
    lua_close(L);
    ASSERT_TRUE(waitFor([this]() { return writer->isDrained(); }));
    stopWriter();

    EXPECT_EQ(readFile("server/Server.lua"), "print('server')\n");
    EXPECT_EQ(readFile("db/game.db"), "DB");
    EXPECT_FALSE(fileExists(outside + ".log"));
    EXPECT_FALSE(fileExists(outside));
    EXPECT_EQ(readFile("log/kept.log"), "2024-05-01 12:00:00,\"ok\"\n");
    const std::string lines = err.text();
    size_t reported = 0;
    for (const Case& c : cases)
        reported += c.reported ? 1 : 0;
    // One line per reported case: five of the seven names, so five newlines.
    EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')), reported) << lines;
    EXPECT_NE(lines.find("log name \"./log/../../escaped_"), std::string::npos) << lines;
}

TEST_F(LogThreadTest, AFailedAppendIsCutBackSoLaterLinesStayWhole)
{
    // A disk that fills up in the middle of an append, played by a file size
    // limit in a child process (the limit would hold for the whole test).
    const std::string stamp = "2024-05-01 12:00:00,";
    const std::string first = "first\n";
    const std::string torn = std::string(200, 't') + "\n";
    const std::string after = "after the disk had room again\n";
    // The child has a copy of the calling thread alone, not of the running writer, which is why it
    // uses a LogFileSlot and the static urgentWrite directly.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Crossing the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
        // it lets the write fail with an error the slot can handle.
        signal(SIGXFSZ, SIG_IGN);
        LogFileSlot slot;
        slot.assign("./log/full", 10, "HEAD\n", 5, 0);
        int failures = 0;
        if (!slot.prepare(0))
            _exit(2);
        slot.write(stamp.data(), stamp.size(), first.data(), first.size());
        failures += slot.flushIfDirty() ? 0 : 1;
        struct rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        // The limit is 5 + 20 + 6 + 50 = 81 bytes. The file already holds 31, so 50 of the next
        // 221 bytes fit and the append breaks off midway. Just the soft limit is lowered, so it
        // can be raised again afterwards.
        limit.rlim_cur = static_cast<rlim_t>(5 + stamp.size() + first.size() + 50);
        setrlimit(RLIMIT_FSIZE, &limit);
        slot.write(stamp.data(), stamp.size(), torn.data(), torn.size());
        const bool tornLanded = slot.flushIfDirty();
        // The urgent file is an append log too.
        LogThread::urgentWrite("urgent", 1, torn.data(), torn.size());
        limit.rlim_cur = unlimited;
        setrlimit(RLIMIT_FSIZE, &limit);
        LogThread::urgentWrite("urgent", 2, "whole", 5);
        slot.write(stamp.data(), stamp.size(), after.data(), after.size());
        failures += slot.flushIfDirty() ? 0 : 1;
        slot.close();
        // _exit skips the exit handlers and stream buffers copied from the parent. Code 0 needs
        // the first and last flush to succeed and the middle one to report its failure.
        _exit(failures == 0 && !tornLanded ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no file, 3: an append was not reported as it went";
    // The partial line is gone, and it isn't retried once there is room: the later line follows
    // directly on the first.
    EXPECT_EQ(readFile("log/full.log"), "HEAD\n" + stamp + first + stamp + after);
    EXPECT_EQ(readFile("log/urgent_write.log"), "urgent 2 whole");
}

TEST_F(LogThreadTest, ReopenStartsANewFileUnderTheSameName)
{
    ASSERT_TRUE(writer->registerLogFile(1, "./log/moved", 11, "", 0, 0));
    lineAt(now.load(), 1, "before");
    // A log rotated away by an outside tool: after a reopen the writer
    // creates the name again instead of writing into the moved file.
    ASSERT_TRUE(waitFor([]() { return readFile("log/moved.log").size() > 0; }, std::chrono::seconds(3)));
    // The rename waits until the line is in the file. An open descriptor follows the renamed file,
    // so the old name can come back only through a reopen, here before another line is queued.
    ASSERT_EQ(rename("log/moved.log", "log/moved.old"), 0);
    writer->requestReopen();
    ASSERT_TRUE(waitFor([]() { return fileExists("log/moved.log"); }, std::chrono::seconds(3)));
    lineAt(now.load(), 1, "after");
    stopWriter();
    EXPECT_EQ(readFile("log/moved.old"), "2024-05-01 12:00:00,before\n");
    EXPECT_EQ(readFile("log/moved.log"), "2024-05-01 12:00:00,after\n");
}

// A script that logs faster than the writer appends (here the writer is
// slowed as by a slow disk) keeps the ring refilled while a pass runs. The
// other files must still be flushed and reopened about once a second, and
// the writer must stop when asked, the flood still going on.
TEST_F(LogThreadTest, AFloodOfLinesLeavesFlushesReopensAndTheStopTheirRates)
{
    // SetUp has already started a writer at normal speed, so it is ended before the slowed one
    // replaces it. Sleeping 100 microseconds per clock reading allows at most ten readings a
    // millisecond.
    stopWriter();
    writer.reset(new LogThread([this]() {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return now.load();
    }));
    writer->start();
    ASSERT_TRUE(writer->registerLogFile(1, "./log/chatty", 12, "", 0, 0));
    ASSERT_TRUE(writer->registerLogFile(2, "./log/quiet", 11, "", 0, 0));
    writer->writeCLog(2, "rare");
    std::atomic<bool> flooding{true};
    std::atomic<long> written{0};
    std::thread producer([&]() {
        // About twenty lines a millisecond, twice what the slowed writer
        // takes: the ring stays full and the rest goes to the urgent file.
        while (flooding.load()) {
            for (int i = 0; i < 20; ++i)
                writer->writeCLog(1, "chatter");
            written += 20;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Ends the producer on every way out of the test, including a failed ASSERT, which returns
    // early. Destroying a thread that is still joinable would terminate the process. Declared
    // after the thread, the guard is destroyed before it.
    struct Stop {
        std::atomic<bool>& flag;
        std::thread& thread;
        ~Stop()
        {
            flag.store(false);
            thread.join();
        }
    } stopProducer{flooding, producer};
    // Over 2000 calls means at least 101 batches of 20, so the flood is well under way before the
    // flush is checked.
    ASSERT_TRUE(waitFor([&]() { return written.load() > 2000; }));

    EXPECT_TRUE(waitFor([]() { return readFile("log/quiet.log") == "2024-05-01 12:00:00,rare\n"; }))
        << "a flushed line waited for the flood to end";
    ASSERT_EQ(rename("log/quiet.log", "log/quiet.old"), 0);
    writer->requestReopen();
    EXPECT_TRUE(waitFor([]() { return fileExists("log/quiet.log"); })) << "the reopen waited for the flood to end";
    writer->requestStop();
    // The state is polled instead of joining, so a writer that doesn't stop fails the check after
    // five seconds rather than blocking the test here.
    EXPECT_TRUE(waitFor([this]() { return writer->state() == WorkerThread::FINISHED; }))
        << "the stop waited for the flood to end";
    EXPECT_GT(readFile("log/chatty.log").size(), 0u);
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
    // Arguments of the wrong type, unlike out-of-range ids, raise a Lua error: a string that isn't
    // a number as the id, or a table as the name.
    EXPECT_NE(luaL_dostring(L, "_WriteLuaLog('three', 1)"), 0);
    EXPECT_NE(luaL_dostring(L, "_RegistLuaLogFile(4, {}, '', 0)"), 0);
    lua_close(L);
    ASSERT_TRUE(waitFor([this]() { return writer->isDrained(); }));
    stopWriter();
    EXPECT_EQ(readFile("log/lua.log"), "2024-05-01 12:00:00,1,\"a\",(type):nil\n");
    // 4294967301 is 2^32 + 5, so an id cut to 32 bits would have registered 5.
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
// Clang reports the sanitizer through __has_feature, GCC through the macro tested first. The check
// is nested because a preprocessor without __has_feature couldn't parse the call.
#define QX_THREAD_SANITIZER 1
#endif
#endif

TEST(LogThreadMemory, TheRingIsNotMadeResidentBeforeLinesUseIt)
{
#if defined(QX_THREAD_SANITIZER)
    GTEST_SKIP() << "the thread sanitizer's allocator fills every block it hands out";
#endif
    // The second field of statm is the number of resident pages. If it can't be read, the result
    // is negative, which the check on the first reading catches.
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
    // 3 MB leaves room for the allocator and the object's other parts, yet stays well below the 8
    // MB that touching the whole ring would add.
    EXPECT_LT(grown, 3L << 20) << "the ring of " << LogThread::RING_CAPACITY << " lines was filled at start";
}
