// The script half of start-up end to end: a real asset queue fetches the
// start file from disk and the start script runs with its globals.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "app/ClientScriptStartup.h"
#include "app/EngineComposition.h"
#include "assets/PackWriter.h"
#include "assets/QXAssets.h"
#include "assets/QXPackFile.h"
#include "assets/Win32Loader.h"
#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXScheduler.h"
#include "core/ScriptStore.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestModules.h"

namespace {

// The application's own wiring.
EngineModules& engineModules()
{
    // Runs for each test on the same shared object, so registering the modules again must do no
    // harm.
    registerEngineModules(testModules());
    return testModules();
}

class ClientScriptStartupTest : public ::testing::Test {
protected:
    std::string writeScript(const std::string& name, const std::string& text)
    {
        const std::string path = scripts.file(name);
        writeFile(path, text);
        return path;
    }

    // Advances frames until the start file has been handled (or gives up).
    void pump()
    {
        // At most 500 frames, so a start that never reports back fails the test instead of hanging
        // it. Each turn moves the engine's clock by 16 ms and then lets the queue take one step.
        for (int i = 0; i < 500 && result < 0; ++i) {
            scheduler.advance(16.0f);
            assets.loadStep();
        }
    }

    std::string global(const char* name)
    {
        lua_State* L = startup.state();
        lua_getglobal(L, name);
        // Null for anything but a string or a number, which is then shown as "nil". The text
        // belongs to Lua and is sure to last only while the value is on the stack, so it is copied
        // before the pop.
        const char* text = lua_tostring(L, -1);
        std::string value = text ? text : "nil";
        lua_pop(L, 1);
        return value;
    }

    // Members are destroyed in reverse order: the start-up object goes before the queue it was
    // given, and the script folder goes last.
    TempFolder scripts;
    QXScheduler scheduler;
    QXAssets assets;
    ClientScriptStartup startup{engineModules()};
    // -1 until the callback has run, then 0 when the start file did not arrive and 1 when it did.
    int result = -1;
};

TEST_F(ClientScriptStartupTest, StartScriptRunsWithItsGlobalsAndQuery)
{
    const std::string path = writeScript("hello_start.lua",
                                         "greeting = __PLATFORM__ .. ' ' .. __ARGS__.version "
                                         ".. ' level ' .. __ARGS__.level");
    QXConfigFile config;
    config.parse(std::vector<std::string>{"[default]"}, "config.ini");
    testing::internal::CaptureStdout();
    // What follows the question mark is the query: the path once more, then level=3, which the
    // script finds as __ARGS__.level. The version it reads is not in the query but supplied by the
    // start-up.
    startup.start({path + "?" + path + "&level=3"}, config, &assets, [this](bool arrived) { result = arrived; });
    pump();
    // The capture is ended before the first ASSERT, whose early return would otherwise leave
    // standard output captured for the tests that follow.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("LOAD LUA FILE: " + path + "\n"), std::string::npos) << out;
    ASSERT_EQ(result, 1);
    EXPECT_EQ(global("greeting"), "WIN 1.0.4 level 3");
    // The path alone, with the query cut off.
    EXPECT_EQ(global("__LUA_STARTUP_FILE__"), path);
    EXPECT_TRUE(QXAssets::RES_CACHE);
}

TEST_F(ClientScriptStartupTest, MissingStartFileRunsNothing)
{
    QXConfigFile config;
    config.parse(std::vector<std::string>{"[default]", "path=" + std::string(QX_BINARY_DIR) + "/absent.lua"},
                 "config.ini");
    testing::internal::CaptureStdout();
    // With no argument the start file is the path item of the default section, here one that does
    // not exist.
    startup.start({}, config, &assets, [this](bool arrived) { result = arrived; });
    pump();
    const std::string out = testing::internal::GetCapturedStdout();
    // The callback is called for a failed load too, or the caller would wait for ever.
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("IO_ERROR: "), std::string::npos) << out;
    EXPECT_EQ(out.find("[LUA ERROR]"), std::string::npos) << out;
}

TEST_F(ClientScriptStartupTest, ScriptErrorIsReportedAndStartupCarriesOn)
{
    const std::string path = writeScript("broken_start.lua", "local x = nil\nx.field = 1");
    QXConfigFile config;
    testing::internal::CaptureStdout();
    startup.start({path}, config, &assets, [this](bool arrived) { result = arrived; });
    pump();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1) << "the server starts all the same";
    EXPECT_NE(out.find("[LUA ERROR] [string \"line\"]:2: attempt to index local 'x'"), std::string::npos) << out;
}

// A start pack's record names are keys: one beginning with "/" is asked for
// as it is written, and no character of a name (a backslash, a colon) keeps
// the pack from starting, the server included.
TEST_F(ClientScriptStartupTest, StartPackNamesAreTakenAsWritten)
{
    PackWriter writer;
    ASSERT_TRUE(writer.add("/abs.lua", "absRan = 'yes'"));
    ASSERT_TRUE(writer.add("img\\logo.dat", "LOGO"));
    ASSERT_TRUE(writer.add("c:notes.dat", "NOTES"));
    const std::string packPath = scripts.file("start.pack");
    writeFile(packPath, writer.bytes());
    const std::string folder = scripts.folder();
    QXConfigFile config;
    testing::internal::CaptureStdout();
    startup.start({packPath + "?/abs.lua"}, config, &assets, [this](bool arrived) { result = arrived; });
    pump();
    const std::string out = testing::internal::GetCapturedStdout();
    // Looked up before the store is cleared just below.
    const bool inStore = ScriptStore::instance().find("/abs.lua") != nullptr;
    // These settings outlive the test and would change how later ones load and report. They are
    // put back before the first ASSERT can leave the function.
    ScriptStore::scriptsFromMemory = false;
    ScriptStore::instance().clear();
    Win32Loader::errorLinePrefix.clear();
    ASSERT_EQ(result, 1) << "the server starts\n" << out;
    EXPECT_EQ(out.find("IO_ERROR"), std::string::npos) << out;
    EXPECT_EQ(out.find("[LUA ERROR]"), std::string::npos) << out;
    EXPECT_TRUE(inStore);
    EXPECT_EQ(global("absRan"), "yes");
    // Records that are not scripts are filed under the pack's folder followed by the name exactly
    // as written, backslash included. The script went to the script store instead, so the same
    // lookup for it finds nothing.
    const QXByteArray* logo = assets.getByteArray(folder + "img\\logo.dat");
    ASSERT_NE(logo, nullptr);
    // The length is given because the record's bytes need not end in a zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(logo->data()), logo->getLength()), "LOGO");
    EXPECT_NE(assets.getByteArray(folder + "c:notes.dat"), nullptr);
    EXPECT_EQ(assets.getByteArray(folder + "/abs.lua"), nullptr);
    // The queue never deletes the packs in its table.
    std::vector<QXPackFile*> packs;
    for (auto& [url, pack] : assets.PackFiles)
        packs.push_back(pack);
    EXPECT_EQ(packs.size(), 1u);
    for (QXPackFile* pack : packs)
        delete pack;
}

TEST(ClientScriptStartupPackTest, FailedStartPackIsReportedWithoutTheServerBase)
{
    QXScheduler scheduler;
    QXAssets assets;
    ClientScriptStartup startup{engineModules()};
    int result = -1;
    QXConfigFile config;
    // Nothing listens on port 1: every attempt is refused at once.
    config.parse(std::vector<std::string>{"[default]", "packurl=http://127.0.0.1:1"}, "config.ini");
    testing::internal::CaptureStdout();
    startup.start({"game/start.pack?main.lua"}, config, &assets, [&result](bool arrived) { result = arrived; });
    // The base and the pack's path are joined with a slash, and the script name after the question
    // mark is not sent.
    EXPECT_EQ(startup.requestUrl(), "http://127.0.0.1:1/game/start.pack");
    for (int i = 0; i < 1000 && result < 0; ++i) {
        scheduler.advance(16.0f);
        assets.loadStep();
        // The refusal comes in real time, which the engine's clock does not follow. The pauses
        // give it at least 10 seconds over the 1000 turns.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ScriptStore::scriptsFromMemory = false;
    Win32Loader::errorLinePrefix.clear();
    ASSERT_EQ(result, 0) << out;
    // The report names the pack as it was given on the command line, not the full address that was
    // asked for.
    EXPECT_NE(out.find("IO_ERROR: game/start.pack\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("IO_ERROR: http"), std::string::npos) << out;
}

}  // namespace
