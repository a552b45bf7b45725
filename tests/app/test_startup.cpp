// Start path rules, start-up globals and running the start script.

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "app/ClientScriptState.h"
#include "app/EngineComposition.h"
#include "app/FrameGuard.h"
#include "app/ScriptStartup.h"
#include "app/StartPath.h"
#include "app/StartupConfig.h"
#include "app/StartupGuard.h"
#include "assets/PackWriter.h"
#include "assets/QXAssets.h"
#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXScheduler.h"
#include "core/ScriptStore.h"
#include "tests/support/TestModules.h"

namespace {

// The application's own wiring.
EngineModules& engineModules()
{
    // Runs again for each fixture that is built, so registering twice on the same module set has
    // to be harmless. The second testModules() call must hand back the object that was just
    // filled.
    registerEngineModules(testModules());
    return testModules();
}

TEST(StartPathTest, SplitsFileMainScriptAndArguments)
{
    // One row: path is the input, the other fields are what parse() has to make of it.
    struct Case {
        const char* path;
        const char* startFile;
        bool packMode;
        const char* mainScript;
        std::vector<std::string> extra;
    };
    // The text before the first '?' is the start file, and the first '&' piece after it is the
    // main script. Without a '?' a .lua file is its own main script and anything else falls back
    // to scripts/main.lua; "a.lua?" has a query, though an empty one, so it falls back too. Empty
    // pieces are kept ("&&c=1" gives "" and "c=1") and a second '?' cuts off the rest. The .pack
    // ending is matched exactly, case included.
    const Case cases[] = {
        {"game/start.pack?main.lua&level=3&debug=true", "game/start.pack", true, "main.lua", {"level=3", "debug=true"}},
        {"./test/a.lua", "./test/a.lua", false, "./test/a.lua", {}},
        {"./test/a.txt", "./test/a.txt", false, "scripts/main.lua", {}},
        {"x.pack", "x.pack", true, "scripts/main.lua", {}},
        {"x.PACK", "x.PACK", false, "scripts/main.lua", {}},
        {"x.pack2", "x.pack2", false, "scripts/main.lua", {}},
        {"a.lua?", "a.lua", false, "scripts/main.lua", {}},
        {"a.lua?main.lua&&c=1", "a.lua", false, "main.lua", {"", "c=1"}},
        {"a.lua?b.lua&x=1?ignored", "a.lua", false, "b.lua", {"x=1"}},
        {"C:\\games\\a.lua", "C:\\games\\a.lua", false, "C:\\games\\a.lua", {}},
    };
    for (const Case& c : cases) {
        const StartPath start = StartPath::parse(c.path);
        // The path is added to each message because the loop goes on after a failed row.
        EXPECT_EQ(start.startFile, c.startFile) << c.path;
        EXPECT_EQ(start.packMode, c.packMode) << c.path;
        EXPECT_EQ(start.mainScript, c.mainScript) << c.path;
        EXPECT_EQ(start.extraArgs, c.extra) << c.path;
    }
}

TEST(StartPathTest, ArgumentThenConfigThenDefault)
{
    // Only the first argument counts; "b.lua" is ignored.
    EXPECT_EQ(StartPath::resolve({"a.lua", "b.lua"}, "c.lua").startFile, "a.lua");
    EXPECT_EQ(StartPath::resolve({}, "c.lua").startFile, "c.lua");
    // Present but empty still wins over the default.
    EXPECT_EQ(StartPath::resolve({}, "").startFile, "");
    // A null config value means that the key is missing, and only then does the built-in default
    // apply.
    EXPECT_EQ(StartPath::resolve({}, nullptr).startFile, "./scripts/main.lua");
    EXPECT_EQ(StartPath::resolve({}, nullptr).mainScript, "./scripts/main.lua");
}

TEST(StartPathTest, ScriptFolderAndPackRequest)
{
    EXPECT_EQ(StartPath::scriptFolder("./scripts/main.lua"), "scripts");
    // Only the folder directly above the script is returned, not the whole path.
    EXPECT_EQ(StartPath::scriptFolder("a/b/c.lua"), "b");
    EXPECT_EQ(StartPath::scriptFolder("b/c.lua"), "b");
    // With no slash to split at, the file name itself comes back.
    EXPECT_EQ(StartPath::scriptFolder("main.lua"), "main.lua");
    // Text that does not end in ".lua" gives the default folder, however many folders it has.
    EXPECT_EQ(StartPath::scriptFolder("lua"), "scripts");
    EXPECT_EQ(StartPath::scriptFolder("a/b/c.txt"), "scripts");

    const StartPath pack = StartPath::parse("game/start.pack?main.lua");
    // The query is dropped from the request, and the base url is joined with exactly one slash
    // whether or not it ends in one.
    EXPECT_EQ(pack.requestUrl("https://assets.example/"), "https://assets.example/game/start.pack");
    EXPECT_EQ(pack.requestUrl("https://assets.example"), "https://assets.example/game/start.pack");
    // Outside pack mode the base url is not used, so the file stays a local path.
    EXPECT_EQ(StartPath::parse("a.lua").requestUrl("https://assets.example/"), "a.lua");
}

TEST(StartPathTest, ServerScriptsSitNextToTheMainScript)
{
    // Slot 0 is empty, slot 1 is the server script and slot 2 the renew script.
    const std::vector<std::string> defaults = StartPath::resolve({}, nullptr).serverArguments();
    EXPECT_EQ(defaults, (std::vector<std::string>{"", "./scripts/server/Server.lua", "./scripts/server/Renew.lua"}));
    // The folder comes from the main script, not the start file: x.pack falls back to
    // scripts/main.lua, hence scripts/server. A main script without a folder gives a plain
    // "server/" path.
    EXPECT_EQ(StartPath::parse("x.pack").serverArguments()[1], "scripts/server/Server.lua");
    EXPECT_EQ(StartPath::parse("main.lua").serverArguments()[2], "server/Renew.lua");
}

TEST(StartupConfigTest, ReadsTheDefaultSection)
{
    QXConfigFile config;
    config.parse(std::vector<std::string>{"[default]", "ip=10.0.0.1", "port=7000", "packurl=https://h/"}, "config.ini");
    const StartupConfig keys = StartupConfig::read(config);
    // value_or("-") turns a missing key into an ordinary mismatch instead of an exception.
    EXPECT_EQ(keys.ip.value_or("-"), "10.0.0.1");
    EXPECT_EQ(keys.port.value_or("-"), "7000");
    EXPECT_EQ(keys.packUrl.value_or("-"), "https://h/");
    // Keys absent from the file stay without a value, which differs from being present but empty.
    EXPECT_FALSE(keys.path.has_value());
    EXPECT_FALSE(keys.assets.has_value());
}

// Each test gets a fresh client state, so Lua globals do not leak between tests. ScriptStore and
// the static switches are shared by the whole process, so tests that change them must put them
// back.
class ScriptStartupTest : public ::testing::Test {
protected:
    // Evaluates a Lua expression in the client state and returns it as text.
    std::string eval(const std::string& expression)
    {
        lua_State* L = client.state();
        // tostring() makes every result comparable as text: nil becomes "nil" and a boolean "true"
        // or "false".
        const std::string code = "return tostring(" + expression + ")";
        if (luaL_dostring(L, code.c_str()) != 0) {
            // The text belongs to Lua, so it is copied before the pop that may let it be
            // collected. The pop also brings the stack back to its earlier height, which a later
            // check relies on.
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + error;
        }
        std::string value = lua_tostring(L, -1);
        lua_pop(L, 1);
        return value;
    }

    ClientScriptState client{engineModules()};
};

TEST_F(ScriptStartupTest, StateHasHandlerAndApi)
{
    // The traceback handler sits at the bottom of the stack, and everything run later must leave
    // it there.
    EXPECT_EQ(client.tracebackIndex(), 1);
    EXPECT_EQ(eval("type(QXObject) == 'table' and type(require) == 'function'"), "true");
}

TEST_F(ScriptStartupTest, ASeedRepeatsTheEnginesDrawsWithTheScripts)
{
    // Script draws and engine draws alternate, so the text repeats only if the seed governs both
    // generators.
    const std::string draws =
        "(function() local t = {} for i = 1, 4 do t[#t + 1] = math.random(1000) .. ':' .."
        " QXUtils:getRandomFixed(0, 1000) end return table.concat(t, ' ') end)()";
    const std::string first = eval("(function() math.randomseed(31) return " + draws + " end)()");
    EXPECT_EQ(eval("(function() math.randomseed(31) return " + draws + " end)()"), first);
    // Without this, generators returning constants would pass the check above.
    EXPECT_NE(eval("(function() math.randomseed(32) return " + draws + " end)()"), first);
}

TEST_F(ScriptStartupTest, GlobalsForTheDefaultStart)
{
    ScriptStartup::defineGlobals(client.state(), StartPath::resolve({}, nullptr), StartupConfig());
    EXPECT_EQ(eval("__LUA_STARTUP_FILE__"), "./scripts/main.lua");
    EXPECT_EQ(eval("__LUA_PATH__"), "scripts");
    EXPECT_EQ(eval("__PLATFORM__"), "WIN");
    EXPECT_EQ(eval("__ARGS__.version"), "1.0.4");
    // next() finds "version" first and nothing after it, so config keys without a value add no
    // entries.
    EXPECT_EQ(eval("next(__ARGS__) == 'version' and next(__ARGS__, 'version') == nil"), "true");
}

TEST_F(ScriptStartupTest, QueryAndConfigValuesArriveAsData)
{
    const std::string marker = std::string(QX_BINARY_DIR) + "/startup-injected";
    // A marker left by an earlier run would look like executed query text.
    std::remove(marker.c_str());
    // After main.lua each piece becomes an entry: 3 and 0x10 turn into numbers, true into a
    // boolean, 'hero' loses its quotes, and "plain", having no key, lands at index 1. The
    // os.execute text has to stay a string.
    const StartPath start = StartPath::parse(
        "C:\\games\\start.lua?main.lua&level=3&debug=true&name='hero'&hex=0x10&plain&x=os.execute('touch " + marker +
        "')");
    StartupConfig config;
    config.ip = "10.0.0.1";
    config.port = "7000";
    // This holds a single backslash, which must reach Lua unchanged and not be read as the start
    // of an escape.
    config.assets = "http://a/b\\c";
    ScriptStartup::defineGlobals(client.state(), start, config);

    EXPECT_EQ(eval("__LUA_STARTUP_FILE__"), "C:\\games\\start.lua");
    // Taken from the main script, which has no folder here, so its own name comes back.
    EXPECT_EQ(eval("__LUA_PATH__"), "main.lua");
    // Joining type and value tells the number 3 from the string "3".
    EXPECT_EQ(eval("type(__ARGS__.level) .. __ARGS__.level"), "number3");
    EXPECT_EQ(eval("__ARGS__.debug == true"), "true");
    EXPECT_EQ(eval("__ARGS__.name"), "hero");
    EXPECT_EQ(eval("__ARGS__.hex"), "16");
    EXPECT_EQ(eval("__ARGS__[1]"), "plain");
    EXPECT_EQ(eval("__ARGS__.x"), "os.execute('touch " + marker + "')");
    // access() returns 0 when the file exists, so a nonzero result shows that the command did not
    // run.
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "query text ran as code";
    EXPECT_EQ(eval("__ARGS__.ip"), "10.0.0.1");
    EXPECT_EQ(eval("type(__ARGS__.port) .. __ARGS__.port"), "number7000");
    EXPECT_EQ(eval("__ARGS__.assets"), "http://a/b\\c");
    EXPECT_EQ(eval("__ARGS__.version"), "1.0.4");
}

TEST_F(ScriptStartupTest, UnbuildableArgumentsLeaveArgsUndefined)
{
    // An empty piece, a key starting with a digit and a key without a value.
    for (const char* path : {"a.lua?main.lua&&c=1", "a.lua?main.lua&1x=2", "a.lua?main.lua&k="}) {
        ScriptStartup::defineGlobals(client.state(), StartPath::parse(path), StartupConfig());
        // One bad piece costs the whole table, even where another such as c=1 is well formed; the
        // other globals are still set.
        EXPECT_EQ(eval("__ARGS__"), "nil") << path;
        EXPECT_EQ(eval("__PLATFORM__"), "WIN") << path;
    }
}

TEST_F(ScriptStartupTest, PlainStartScriptRunsOrReportsWithTraceback)
{
    ScriptStartup::defineGlobals(client.state(), StartPath::parse("hello.lua"), StartupConfig());
    const std::string ok = "seen = __PLATFORM__ .. __ARGS__.version";
    EXPECT_TRUE(ScriptStartup::runPlainScript(client.state(), ok.data(), static_cast<int>(ok.size())));
    EXPECT_EQ(eval("seen"), "WIN1.0.4");

    const std::string bad = "local function inner() error('broken start') end\ninner()";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ScriptStartup::runPlainScript(client.state(), bad.data(), static_cast<int>(bad.size())));
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind() from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(out.rfind("[LUA ERROR] [string \"line\"]:1: broken start", 0), 0u) << out;
    EXPECT_NE(out.find("stack traceback:"), std::string::npos) << out;
    // A failed run must take its error message off the stack as well.
    EXPECT_EQ(lua_gettop(client.state()), client.tracebackIndex()) << "the handler stays, nothing else";
}

TEST_F(ScriptStartupTest, PackModeRunsTheMainScriptFromTheStore)
{
    // Counting instead of setting a flag shows that the script ran exactly once.
    const std::string text = "fromPack = (fromPack or 0) + 1";
    // Stored under a leading slash but requested without one: the lookup has to bridge the two.
    ScriptStore::instance().put("/packed/main.lua", text.data(), static_cast<int>(text.size()));
    ScriptStore::scriptsFromMemory = true;
    EXPECT_TRUE(ScriptStartup::runMainScript(client.state(), "packed/main.lua"));
    ScriptStore::scriptsFromMemory = false;
    ScriptStore::instance().clear();
    EXPECT_EQ(eval("fromPack"), "1");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(ScriptStartup::runMainScript(client.state(), "packed/missing.lua"));
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("[LUA ERROR] cannot open packed/missing.lua", 0), 0u);
}

TEST_F(ScriptStartupTest, StartPackScriptsRunFromTheStore)
{
    QXScheduler scheduler;
    QXAssets assets;
    PackWriter writer;
    // Entries are named relative to the pack. The pack lies in game/, so shared/util.lua becomes
    // game/shared/util.lua, which require() reaches as game.shared.util.
    ASSERT_TRUE(writer.add("main.lua", "local util = require('game.shared.util') packResult = util.answer"));
    ASSERT_TRUE(writer.add("shared/util.lua", "return { answer = 42 }"));
    auto bytes = std::make_shared<QXByteArray>();
    bytes->init(static_cast<uint32_t>(writer.bytes().size()));
    std::copy(writer.bytes().begin(), writer.bytes().end(), bytes->data());

    const StartPath start = StartPath::parse("game/start.pack?game/main.lua");
    ASSERT_TRUE(start.packMode);
    ScriptStore::scriptsFromMemory = true;
    // Switched off first, so that finding it on afterwards shows that the run did it.
    QXAssets::RES_CACHE = false;
    // The result is kept so that the shared switch is reset before anything is checked.
    const bool ran = ScriptStartup::runStartFile(client.state(), start, bytes, &assets);
    ScriptStore::scriptsFromMemory = false;
    EXPECT_TRUE(ran);
    EXPECT_TRUE(QXAssets::RES_CACHE);
    EXPECT_NE(ScriptStore::instance().find("/game/main.lua"), nullptr);
    EXPECT_EQ(eval("packResult"), "42");
    ScriptStore::instance().clear();

    // Null bytes must end in a plain false, not a crash.
    EXPECT_FALSE(ScriptStartup::runStartFile(client.state(), start, nullptr, &assets));
}

// The start pack is read once and deleted, but the counts it took on its
// textures, meshes and skeletons stay: the resource purge, which frees what
// only the queue counts, never takes them, so a later request is not sent to
// a url that exists only inside the pack. Other kinds get no count.
TEST_F(ScriptStartupTest, TheStartPackLeavesItsCountsOnWhatItBrought)
{
    QXScheduler scheduler;
    QXAssets assets;
    std::map<std::string, QXObject*> built;
    // Plain objects stand in for the decoded assets, so the contents can be any text, and the map
    // keeps each one by url for the count check.
    for (const char* extension : {".png", ".jpg", ".dds", ".mesh", ".skeleton"})
        assets.setBuilder(extension, [&built](const QXAssets::Bytes&, const std::string& url) {
            return built[url] = new QXObject();
        });
    PackWriter writer;
    ASSERT_TRUE(writer.add("main.lua", "ran = true"));
    // A count of 2 is the queue's own plus the one the pack leaves; the .dds has just the queue's
    // 1.
    const std::vector<std::pair<std::string, int>> files = {
        {"ui/a.png", 2}, {"ui/b.jpg", 2}, {"m/hero.mesh", 2}, {"m/hero.skeleton", 2}, {"ui/c.dds", 1}};
    for (const auto& [name, count] : files)
        ASSERT_TRUE(writer.add(name, "bytes of " + name));
    auto bytes = std::make_shared<QXByteArray>();
    bytes->init(static_cast<uint32_t>(writer.bytes().size()));
    std::copy(writer.bytes().begin(), writer.bytes().end(), bytes->data());

    ScriptStore::scriptsFromMemory = true;
    const bool ran =
        ScriptStartup::runStartFile(client.state(), StartPath::parse("game/start.pack?game/main.lua"), bytes, &assets);
    ScriptStore::scriptsFromMemory = false;
    ScriptStore::instance().clear();
    EXPECT_TRUE(ran);
    for (const auto& [name, count] : files) {
        // A url that was never built yields null here, which the next line catches before the
        // object is used.
        QXObject* object = built["game/" + name];
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->heldCount(), count) << name;
    }
    for (auto& [url, object] : built)
        delete object;
}

TEST_F(ScriptStartupTest, PlainStartFileRunsAsChunkLine)
{
    const std::string text = "plainRan = true";
    auto bytes = std::make_shared<QXByteArray>();
    bytes->init(static_cast<uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), bytes->data());
    // No asset queue is needed, since main.lua is not in pack mode and its bytes are run directly
    // as a script.
    EXPECT_TRUE(ScriptStartup::runStartFile(client.state(), StartPath::parse("main.lua"), bytes, nullptr));
    EXPECT_EQ(eval("plainRan"), "true");
}

TEST(StartupGuardTest, UncaughtFailurePrintsAndFails)
{
    testing::internal::CaptureStderr();
    // The exception ends in the guard: its text goes to stderr with a newline and the caller gets
    // an exit code.
    EXPECT_EQ(StartupGuard::run([] { throw std::runtime_error("CreateWindow Failed"); }),
              StartupGuard::kFailureExitCode);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CreateWindow Failed\n");
    EXPECT_EQ(StartupGuard::run([] {}), 0);
}

// A frame whose engine work runs out of memory is given up with one line, the
// loop goes on, and frames failing in a row are reported by their first.
TEST(FrameGuardTest, AnAllocationFailureCostsTheFrameNotTheProcess)
{
    FrameGuard guard;
    testing::internal::CaptureStderr();
    int ran = 0;
    EXPECT_TRUE(guard.run(1, [&] { ++ran; }));
    EXPECT_FALSE(guard.run(2, [] { throw std::bad_alloc(); }));
    // reserve() beyond max_size() throws std::length_error, not std::bad_alloc, and has to count
    // as a memory failure too.
    EXPECT_FALSE(guard.run(3, [] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); }));
    // A good frame ends the row of failures. Frame 3 stayed silent behind frame 2, but frame 5 is
    // reported again.
    EXPECT_TRUE(guard.run(4, [&] { ++ran; }));
    EXPECT_FALSE(guard.run(5, [] { throw std::bad_alloc(); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "frame 2: not enough memory; the rest of the frame is skipped\n"
              "frame 5: not enough memory; the rest of the frame is skipped\n");
    EXPECT_EQ(ran, 2);
    // The total includes the silent frame 3 and is not reset by the good frame 4.
    EXPECT_EQ(guard.failedFrames(), 3);
    // Any other exception is not the guard's to swallow.
    EXPECT_THROW(guard.run(6, [] { throw std::runtime_error("x"); }), std::runtime_error);
}

}  // namespace
