#include <fcntl.h>
#include <unistd.h>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "ServerTestSupport.h"
#include "platform/win32/Win32Platform.h"
#include "server/core/HotUpdateThread.h"
#include "server/core/LogicThread.h"
#include "server/core/ServerThread.h"
#include "tests/support/TextEdgeInputs.h"

using namespace std::chrono_literals;

namespace {

// Every callback notes itself in events.txt, one line each, so the test sees
// what the server thread did without touching the server state.
const char* const kBaseScript = R"lua(
function note(...)
  local parts = {}
  for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  local f = io.open("events.txt", "a")
  f:write(table.concat(parts, " "), "\n")
  f:close()
end
function Connect2AllGameSvr() note("connect") end
function save_db_signal() note("save") end
function cmd_str_signal(text) note("cmd", text) end
function check_memory_signal(mb) return false end
function TimerDispatch(now) end
)lua";

class ServerThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        consoleRead = fds[0];
        consoleWrite = fds[1];
    }

    void TearDown() override
    {
        server.stop();
        closeConsole();
        if (consoleRead >= 0)
            close(consoleRead);
    }

    void writeScripts(const std::string& extra, const std::string& renew = "note('hot')\n")
    {
        writeFile(dir.path() + "/server/Server.lua", std::string(kBaseScript) + extra);
        writeFile(dir.path() + "/server/Renew.lua", renew);
    }

    ServerOptions options()
    {
        ServerOptions o;
        o.consoleFd = consoleRead;
        o.out = out.file();
        o.err = err.file();
        return o;
    }

    bool start(ServerOptions o) { return server.start(dir.folder(), std::move(o)); }

    void type(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(write(consoleWrite, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    void closeConsole()
    {
        if (consoleWrite >= 0)
            close(consoleWrite);
        consoleWrite = -1;
    }

    std::string events() const { return readFile(dir.path() + "/events.txt"); }

    bool waitForEvents(const std::string& expected, std::chrono::milliseconds timeout = 5000ms)
    {
        return waitFor([&]() { return events() == expected; }, timeout);
    }

    TempWorkingFolder dir;
    ServerThread server;
    CapturedStream out{dir.path() + "/stdout.txt"};
    CapturedStream err{dir.path() + "/stderr.txt"};
    int consoleRead = -1;
    int consoleWrite = -1;
};

}  // namespace

TEST_F(ServerThreadTest, StartsWithFoldersAndGlobalsThenStopsAfterSaving)
{
    // db/ and log/ must already exist while the script's main chunk runs.
    writeScripts(R"lua(
note("folders", io.open("db/probe", "w") ~= nil, io.open("log/probe", "w") ~= nil)
note("globals", __SERVER__, __SCRIPT_PATH__)
_print(nil, true, 3, 2.5, {})
_print(1, 2, "x")
note("convert", select('#', _convert(string.rep("a", 3001), 1)), _convert("abc", 0))
)lua");
    ASSERT_TRUE(start(options()));
    const std::string folder = dir.path().substr(dir.path().rfind('/') + 1) + "/server";
    ASSERT_TRUE(waitForEvents("folders true true\nglobals true " + folder + "\nconvert 0 abc\nconnect\n"));

    server.requestStop();
    ASSERT_TRUE(server.waitStopped(5000ms));
    EXPECT_EQ(events(), "folders true true\nglobals true " + folder + "\nconvert 0 abc\nconnect\nsave\n");
    EXPECT_EQ(server.serverState(), ServerSignals::RUNNING);
    EXPECT_EQ(server.exitAction(), Server::Exit::STOPPED);
    EXPECT_EQ(out.text(), "(type):niltrue32.500000(type):table\n12x\n");
    EXPECT_EQ(err.text(), "");
}

namespace {

// A Lua string literal of any bytes.
std::string luaLiteral(const std::string& bytes)
{
    std::string literal = "\"";
    for (unsigned char c : bytes)
        literal += "\\" + std::to_string(c);
    return literal + "\"";
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

}  // namespace

// The server's _convert follows the client's convert: a text ends at its
// first NUL byte, and a character the code page lacks becomes '?' for each
// UTF-16 unit (never a transliteration such as " 1/2 " for one half).
TEST_F(ServerThreadTest, ConvertGivesWhatTheClientsConvertGives)
{
    struct Case {
        std::string text;
        bool toAnsi;
    };
    std::vector<Case> cases;
    for (const TextEdgeInput& input : textEdgeAnsiInputs())
        if (input.text.size() <= 3000)
            cases.push_back({input.text, false});
    for (const TextEdgeInput& input : textEdgeUtf8Inputs())
        cases.push_back({input.text, true});
    // One half, e-acute, the euro sign, a NUL inside UTF-8, a surrogate pair's
    // worth of character alone.
    for (const char* text : {"\xC2\xBD and \xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80"})
        cases.push_back({text, true});
    cases.push_back({std::string("\xC3\xA9\0\xC3\xA9", 5), true});

    Win32Platform client;
    std::string script =
        "local function hex(s)\n"
        "  if s == nil then return 'none' end\n"
        "  return (s:gsub('.', function(c) return string.format('%02X', c:byte()) end))\n"
        "end\n";
    std::string expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        script += "note(" + std::to_string(i) + ", hex(_convert(" + luaLiteral(c.text) + ", " + (c.toAnsi ? "1" : "0") +
                  ")))\n";
        const std::string fromClient = client.convert(c.text.c_str(), c.toAnsi);
        expected += std::to_string(i) + " " + (fromClient.empty() ? std::string() : hex(fromClient)) + "\n";
    }
    writeScripts(script);
    ServerOptions o = options();
    o.ansiCodePage = "GBK";
    ASSERT_TRUE(start(std::move(o)));
    ASSERT_TRUE(waitForEvents(expected + "connect\n")) << events() << "\nexpected:\n" << expected;
    // What the client gives, spelled out for the cases the server did otherwise.
    EXPECT_EQ(client.convert("\xC2\xBD", true), std::string("?"));
    EXPECT_EQ(client.convert("a\xF0\x9F\x98\x80", true), std::string("a?"));
}

// os.exit in a server script would end the whole process from the server
// thread, unsaved, while the client draws. It quits as the console's quit
// does: the save runs and the server ends with the quit action; the rest of
// the calling script does not run.
TEST_F(ServerThreadTest, OsExitInAServerScriptQuitsAsTheConsoleDoes)
{
    writeScripts(R"lua(
function cmd_str_signal(text)
  note("cmd", text)
  os.exit(3)
  note("after exit")
end
)lua");
    ASSERT_TRUE(start(options()));
    ASSERT_TRUE(waitForEvents("connect\n"));
    type("cmd bye");
    ASSERT_TRUE(server.waitStopped(5000ms));
    EXPECT_EQ(server.exitAction(), Server::Exit::QUIT);
    EXPECT_EQ(events(), "connect\ncmd bye\nsave\n");
}

TEST_F(ServerThreadTest, ConsoleCommandsReachTheirSignalsOnceAndQuitEndsCleanly)
{
    writeScripts(R"lua(
_RegistLuaLogFile(9, "./log/game", "game log\n", 0)
function save_db_signal() note("save") _WriteLuaLog(9, "saved", 1) end
)lua");
    ASSERT_TRUE(start(options()));
    ASSERT_TRUE(waitForEvents("connect\n"));

    // An overlong line is dropped whole: its tail is not read as a command.
    type(std::string(HotUpdateThread::LINE_BUFFER - 1, 'x') + "cmd tail");
    type("save");
    ASSERT_TRUE(waitForEvents("connect\nsave\n"));
    // Without the blank it is no command; only the word after "cmd " passes.
    type("cmdx ignored");
    type("cmd hi there");
    type("hello");
    ASSERT_TRUE(waitForEvents("connect\nsave\ncmd hi there\n"));
    type("hot");
    ASSERT_TRUE(waitForEvents("connect\nsave\ncmd hi there\nhot\n"));
    type("quit");
    ASSERT_TRUE(server.waitStopped(5000ms));

    EXPECT_EQ(server.exitAction(), Server::Exit::QUIT);
    EXPECT_EQ(events(), "connect\nsave\ncmd hi there\nhot\nsave\n");
    EXPECT_NE(out.text().find("Hot update time:"), std::string::npos);
    // The quit drained and flushed the log before the server ended.
    const std::string log = readFile(dir.path() + "/log/game.log");
    // The header, then one stamped line per save ("save", then the quit).
    const std::string stamp = "0000-00-00 00:00:00,";
    const std::string line = "\"saved\",1\n";
    ASSERT_EQ(log.size(), 9 + 2 * (stamp.size() + line.size())) << log;
    EXPECT_EQ(log.substr(0, 9), "game log\n");
    for (size_t at = 9; at < log.size(); at += stamp.size() + line.size()) {
        for (size_t i = 0; i < stamp.size(); ++i)
            EXPECT_EQ(stamp[i] == '0', std::isdigit(static_cast<unsigned char>(log[at + i])) != 0) << log;
        EXPECT_EQ(log.substr(at + stamp.size(), line.size()), line);
    }
}

TEST_F(ServerThreadTest, RestartSavesOnceAndReportsTheRestart)
{
    writeScripts("");
    ASSERT_TRUE(start(options()));
    ASSERT_TRUE(waitForEvents("connect\n"));
    // The last line counts even without its line feed once input ends.
    ASSERT_EQ(write(consoleWrite, "restart", 7), 7);
    closeConsole();
    ASSERT_TRUE(server.waitStopped(5000ms));
    EXPECT_EQ(server.exitAction(), Server::Exit::RESTART);
    EXPECT_EQ(events(), "connect\nsave\n");
}

TEST_F(ServerThreadTest, StopWaitsForASaveOnlyWithinTheBound)
{
    // The save runs until the test creates "release": a save that never
    // returns must not hold the stopper, one that ends in time is waited for.
    writeScripts(R"lua(
function save_db_signal()
  note("saving")
  while not io.open("release") do end
  note("saved")
end
)lua");
    ASSERT_TRUE(start(options()));
    ASSERT_TRUE(waitForEvents("connect\n"));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.stopWithin(300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    EXPECT_FALSE(server.isFinished());
    ASSERT_TRUE(waitForEvents("connect\nsaving\n"));

    // The save that was given up on still ends once its script returns.
    std::thread release([this]() {
        std::this_thread::sleep_for(200ms);
        writeFile(dir.path() + "/release", "");
    });
    EXPECT_TRUE(server.stopWithin(5000ms));
    release.join();
    EXPECT_TRUE(server.isFinished());
    EXPECT_EQ(events(), "connect\nsaving\nsaved\n");
}

// A command that spins until the test creates "release": the script is stuck
// as long as the test wants, and the thread can still be joined at the end.
const char* const kSpinUntilReleased = R"lua(
function cmd_str_signal(text)
  if text == "spin" then
    note("spinning")
    while not io.open("release") do end
  end
  note("cmd", text)
end
)lua";

TEST_F(ServerThreadTest, StopGivesUpOnAScriptThatNeverReturns)
{
    writeScripts(kSpinUntilReleased);
    ASSERT_TRUE(start(options()));
    ASSERT_TRUE(waitForEvents("connect\n"));
    type("cmd spin");
    ASSERT_TRUE(waitForEvents("connect\nspinning\n"));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.stopWithin(300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    EXPECT_FALSE(server.isFinished());

    // Once the script returns, the pending request is taken and saved.
    writeFile(dir.path() + "/release", "");
    EXPECT_TRUE(server.stopWithin(5000ms));
    EXPECT_EQ(events(), "connect\nspinning\ncmd spin\nsave\n");
}

namespace {

// progress(): what the document store's calls do for a script, without a
// store; the saves below move only through it.
ServerOptions withProgress(ServerOptions o)
{
    o.scriptPackages.push_back({"progress", [](lua_State* L) {
                                    lua_register(L, "progress", [](lua_State* state) {
                                        Server::noteProgress(state);
                                        return 0;
                                    });
                                    return 0;
                                }});
    return o;
}

}  // namespace

// A save that keeps moving is waited for past the stop's stall time; one
// that moved and then stopped moving is given up on that long after its
// last step, with its thread left running.
TEST_F(ServerThreadTest, StopWaitsForASaveAsLongAsItKeepsMoving)
{
    struct Case {
        const char* name;
        const char* save;
        bool answered;
        const char* saved;
    } cases[] = {
        {"slow and moving", "local t = os.clock() while os.clock() - t < 0.5 do progress() end note('saved')", true,
         "saving\nsaved\n"},
        {"moving, then caught in a loop",
         "local t = os.clock() while os.clock() - t < 0.3 do progress() end note('looping')"
         " while not io.open('release') do end note('saved')",
         false, "saving\nlooping\nsaved\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir.path() + "/events.txt").c_str());
        std::remove((dir.path() + "/release").c_str());
        writeScripts(std::string("function save_db_signal() note('saving') ") + c.save + " end\n");
        ASSERT_TRUE(start(withProgress(options())));
        ASSERT_TRUE(waitForEvents("connect\n"));
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(server.stopWithin(300ms), c.answered);
        if (!c.answered) {
            EXPECT_FALSE(server.isFinished());
            // Given up on after its last step, not after the first.
            EXPECT_GE(std::chrono::steady_clock::now() - before, 550ms);
            writeFile(dir.path() + "/release", "");
            ASSERT_TRUE(server.waitStopped(5000ms));
        }
        EXPECT_EQ(server.exitAction(), Server::Exit::STOPPED);
        EXPECT_EQ(events(), std::string("connect\n") + c.saved);
    }
}

// A script still running at the cap is cut off by an error raised inside
// it, even one that catches errors or runs in a coroutine: the loop then
// runs its save steps and ends as for any stop. One that took the hook
// away cannot be reached and counts as stuck.
TEST_F(ServerThreadTest, StopInterruptsAScriptStillMovingAtItsCap)
{
    using Result = ServerThread::StopResult;
    struct Case {
        const char* name;
        const char* save;
        Result result;
    } cases[] = {
        {"a save that never ends", "while true do progress() end", Result::INTERRUPTED},
        {"one that catches the error, in a coroutine",
         "local co = coroutine.create(function()"
         " while true do pcall(function() while true do progress() end end) end end)"
         " while true do coroutine.resume(co) end",
         Result::INTERRUPTED},
        {"one that took the hook away", "debug.sethook() while not io.open('release') do progress() end",
         Result::STUCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir.path() + "/events.txt").c_str());
        std::remove((dir.path() + "/release").c_str());
        const size_t errBefore = err.text().size();
        writeScripts(std::string("function save_db_signal() note('saving') ") + c.save + " end\n");
        ASSERT_TRUE(start(withProgress(options())));
        ASSERT_TRUE(waitForEvents("connect\n"));
        const auto before = std::chrono::steady_clock::now();
        // The cap comes before the stall can: whatever the machine's load,
        // the script is interrupted, then has the stall's time to end.
        EXPECT_EQ(server.stopAndWait({400ms, 200ms}), c.result);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
        if (c.result == Result::STUCK) {
            EXPECT_FALSE(server.isFinished());
            writeFile(dir.path() + "/release", "");
            ASSERT_TRUE(server.waitStopped(5000ms));
            continue;
        }
        EXPECT_TRUE(server.isFinished());
        EXPECT_EQ(server.exitAction(), Server::Exit::STOPPED);
        EXPECT_EQ(events(), "connect\nsaving\n");
        const std::string errors = err.text().substr(errBefore);
        EXPECT_EQ(errors.rfind("===== save_db_signal operation failed!=====.\n", 0), 0u) << errors;
        EXPECT_NE(errors.find("interrupted: the server is stopping"), std::string::npos) << errors;
    }
}

TEST_F(ServerThreadTest, ConsoleWaitsForRoomInsteadOfDroppingCommands)
{
    writeScripts(kSpinUntilReleased);
    ASSERT_TRUE(start(options()));
    ASSERT_TRUE(waitForEvents("connect\n"));
    type("cmd spin");
    ASSERT_TRUE(waitForEvents("connect\nspinning\n"));
    // Far more lines than the queue holds arrive while the loop is busy.
    std::string expected = "connect\nspinning\ncmd spin\n";
    std::string lines;
    for (int i = 0; i < 3 * static_cast<int>(ServerSignals::MAX_PENDING_COMMANDS); ++i) {
        lines += "cmd c" + std::to_string(i) + "\n";
        expected += "cmd c" + std::to_string(i) + "\n";
    }
    ASSERT_EQ(write(consoleWrite, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    std::this_thread::sleep_for(200ms);
    writeFile(dir.path() + "/release", "");
    EXPECT_TRUE(waitForEvents(expected)) << events();
}

TEST_F(ServerThreadTest, TimerDispatchErrorsGoToTheErrorLog)
{
    writeScripts(R"lua(
function TimerDispatch(now) error("timer broke") end
)lua");
    ASSERT_TRUE(start(options()));
    ASSERT_TRUE(waitFor([&]() { return err.text().find("call TimerDispatch failed:") != std::string::npos; }));
    server.stop();
    const std::string log = readFile(dir.path() + "/log/error_time.log");
    EXPECT_NE(log.find("timer broke"), std::string::npos) << log;
    EXPECT_NE(log.find("stack traceback"), std::string::npos) << log;
}

TEST_F(ServerThreadTest, HotUpdateErrorsArePrintedAndLogged)
{
    writeScripts("", "error('renew broke')\n");
    ASSERT_TRUE(start(options()));
    ASSERT_TRUE(waitForEvents("connect\n"));
    type("hot");
    ASSERT_TRUE(waitFor([&]() { return out.text().find("renew broke") != std::string::npos; }));
    server.stop();
    EXPECT_NE(readFile(dir.path() + "/log/error_hot.log").find("renew broke"), std::string::npos);
}

TEST_F(ServerThreadTest, StartFailures)
{
    struct Case {
        const char* script;   // nullptr: no server script at all
        const char* errText;  // what standard error shows
        bool folders;         // db/ and log/ made: only once a script loaded
    } cases[] = {
        {nullptr, "", false},
        {"this is not lua", "Loadfile error:", false},
        {"error('at load')", " pcall error:", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script ? c.script : "no script");
        std::remove((dir.path() + "/server/Server.lua").c_str());
        for (const char* folder : {"/db", "/log"})
            std::filesystem::remove_all(dir.path() + folder);
        if (c.script)
            writeFile(dir.path() + "/server/Server.lua", c.script);
        CapturedStream errs(dir.path() + "/stderr-case.txt");
        ServerOptions o = options();
        o.err = errs.file();
        ASSERT_TRUE(start(std::move(o)));
        ASSERT_TRUE(server.waitStopped(5000ms));
        EXPECT_EQ(server.exitAction(), Server::Exit::START_FAILED);
        EXPECT_EQ(server.serverState(), ServerSignals::NOT_RUNNING);
        const std::string text = errs.text();
        if (*c.errText)
            EXPECT_EQ(text.rfind(c.errText, 0), 0u) << text;
        else
            EXPECT_EQ(text, "");
        for (const char* folder : {"/db", "/log"})
            EXPECT_EQ(std::filesystem::is_directory(dir.path() + folder), c.folders) << folder;
        std::remove((dir.path() + "/stderr-case.txt").c_str());
    }
}

TEST_F(ServerThreadTest, TimersFireOnTheirTurns)
{
    writeScripts(R"lua(
local seen = 0
function TimerDispatch(now)
  seen = seen + 1
  if seen <= 3 then note("timer", now) end
end
)lua");
    ManualClock clock;
    const int64_t origin = clock.nowMillis();
    std::mutex lock;
    std::vector<std::string> ticks;
    ServerOptions o = options();
    o.clock = &clock;
    o.moveStep = [&](int64_t elapsed) {
        std::lock_guard<std::mutex> guard(lock);
        ticks.push_back("move@" + std::to_string(clock.nowMillis() - origin) + "+" + std::to_string(elapsed));
    };
    o.aiStep = [&]() {
        std::lock_guard<std::mutex> guard(lock);
        ticks.push_back("ai@" + std::to_string(clock.nowMillis() - origin));
    };
    ASSERT_TRUE(start(std::move(o)));
    ASSERT_TRUE(waitFor([&]() { return clock.nowMillis() - origin > 400; }, 20s));
    server.stop();

    // Turn n runs at n ms and checks one timer: AI on turns 1, 4, ...,
    // TimerTick on 2, 5, ..., movement on 3, 6, ...; each starts at its
    // first check and fires on the first of its turns a period later.
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_GE(ticks.size(), 6u);
    EXPECT_EQ(ticks[0], "move@21+18000");
    EXPECT_EQ(ticks[1], "move@39+18000");
    EXPECT_EQ(ticks[2], "move@57+18000");
    size_t ai = 0;
    while (ai < ticks.size() && ticks[ai].rfind("ai@", 0) != 0)
        ++ai;
    ASSERT_LT(ai, ticks.size());
    EXPECT_EQ(ticks[ai], "ai@301");
    // The server clock starts at its first reading, the first TimerDispatch.
    EXPECT_EQ(events(), "connect\ntimer 0\ntimer 30\ntimer 60\nsave\n");
}

TEST_F(ServerThreadTest, MemoryCheckAskingForARestartEndsTheServerAfterASave)
{
    writeScripts(R"lua(
function check_memory_signal(mb) note("memory", type(mb), mb > 0) return 1 end
)lua");
    ManualClock clock;
    ServerOptions o = options();
    o.clock = &clock;
    const int64_t origin = clock.nowMillis();
    ASSERT_TRUE(start(std::move(o)));
    ASSERT_TRUE(server.waitStopped(20s));
    EXPECT_EQ(server.exitAction(), Server::Exit::RESTART);
    EXPECT_EQ(events(), "connect\nmemory number true\nsave\n");
    // Started on the first turn, so it fires one period after it.
    EXPECT_GE(clock.nowMillis() - origin, 1 + LogicThread::MEMORY_PERIOD / 1000);
    EXPECT_LT(clock.nowMillis() - origin, 2 + LogicThread::MEMORY_PERIOD / 1000 + 5);
}

TEST_F(ServerThreadTest, HotReopensTheLogFiles)
{
    writeScripts(R"lua(
_RegistLuaLogFile(2, "./log/game", "", 0)
_WriteLuaLog(2, "first")
)lua");
    ASSERT_TRUE(start(options()));
    ASSERT_TRUE(waitFor([&]() { return fileExists(dir.path() + "/log/game.log"); }));
    // Moved away by an outside tool; "hot" makes the writer open the name anew.
    ASSERT_EQ(std::rename((dir.path() + "/log/game.log").c_str(), (dir.path() + "/log/game.old").c_str()), 0);
    type("hot");
    EXPECT_TRUE(waitFor([&]() { return fileExists(dir.path() + "/log/game.log"); }, 3000ms));
    server.stop();
    EXPECT_NE(readFile(dir.path() + "/log/game.old").find(",\"first\"\n"), std::string::npos);
}
