// The growth sweep on the server, short form (tools/growth.sh runs the long
// one): the server's create-use-release cycles (objects in a scene,
// documents, logs, timers, messages over the link) run N and 8N times in
// the server's own state on its real threads; the heap, the live counts and
// resident memory must stay within their slack (growth_server.lua).

#include <dirent.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "../core/ServerTestSupport.h"
#include "core/EngineModules.h"
#include "link/LinkPeer.h"
#include "server/core/ServerThread.h"
#include "server/db/DBModule.h"
#include "server/db/DBScriptApi.h"
#include "server/db/DBStore.h"
#include "server/link/ServerLink.h"
#include "server/link/ServerLinkModule.h"
#include "server/link/ServerLinkScriptApi.h"
#include "server/link/ServerLinkSession.h"
#include "server/world/ServerWorldModule.h"

namespace {

using namespace std::chrono_literals;

const char* const kBaseScript = R"lua(
function Connect2AllGameSvr() end
function save_db_signal() end
function cmd_str_signal(text) end
function check_memory_signal(mb) return false end
function TimerDispatch(now) end
function MsgDispatch(id, msgId) end
function DoAI(id) end
for id = 1, 700 do _SetHashPk(id, 1) end
_SetPkLimit(1, 0, 100)
)lua";

// Entries in a folder of /proc, or -1.
int entriesIn(const char* folder)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ++count;
    closedir(dir);
    return count;
}

long residentKb()
{
    const std::string status = readFile("/proc/self/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

void setField(lua_State* L, const char* name, double value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
}

// _GrowthProbe(db): what the server keeps live, read on its own thread.
int growthProbe(lua_State* L)
{
    const std::shared_ptr<ServerLinkSession> session = serverLinkSessionOf(L);
    const DBStore* store = dbStoreAt(L, 1);
    lua_createtable(L, 0, 7);
    setField(L, "objects", session ? session->pool().inUse() : -1);
    setField(L, "documents", store ? static_cast<double>(store->documentCount()) : -1);
    setField(L, "collections", store ? static_cast<double>(store->collectionCount()) : -1);
    setField(L, "ids", store ? static_cast<double>(store->indexedIdCount()) : -1);
    // The folder's own descriptor while it is read is in both windows alike.
    setField(L, "fds", entriesIn("/proc/self/fd"));
    setField(L, "threads", entriesIn("/proc/self/task"));
    setField(L, "residentKb", static_cast<double>(residentKb()));
    return 1;
}

class ServerGrowthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerServerLinkModule(modules);
        registerServerDBModule(modules);
        registerServerWorldModule(modules);
        peer = modules.find<LinkPeerService>()->peer;
        ASSERT_TRUE(peer->attach());
    }

    void TearDown() override
    {
        stopClient.store(true);
        peer->cancel();
        if (client.joinable())
            client.join();
        server.stop();
        peer->detach();
    }

    // The test's package: the probe, and the calendar the log writer stamps
    // and rotates by, set by the script so each cycle moves it on.
    EngineModules::ScriptPackage probePackage()
    {
        return {"growth probe", [this](lua_State* L) {
                    lua_register(L, "_GrowthProbe", growthProbe);
                    lua_pushlightuserdata(L, &calendar);
                    lua_pushcclosure(
                        L,
                        [](lua_State* S) {
                            auto* value = static_cast<std::atomic<time_t>*>(lua_touserdata(S, lua_upvalueindex(1)));
                            value->store(static_cast<time_t>(luaL_checknumber(S, 1)));
                            return 0;
                        },
                        1);
                    lua_setglobal(L, "_GrowthSetCalendar");
                    return 0;
                }};
    }

    void startServer()
    {
        const std::string script = readFile(QX_TEST_DATA_DIR "/growth_server.lua");
        ASSERT_FALSE(script.empty());
        writeFile(dir.path() + "/server/Server.lua",
                  std::string(kBaseScript) + script + "\n_SetServerInfo(1, 2, \"local\", 3, 0)\n");
        writeFile(dir.path() + "/server/Renew.lua", "");
        ServerOptions options;
        options.consoleFd = -1;
        options.out = out.file();
        options.err = err.file();
        options.clock = &clock;
        options.calendar = [this] { return calendar.load(); };
        options.scriptPackages = modules.serverScriptPackages();
        options.scriptPackages.push_back(probePackage());
        ASSERT_TRUE(server.start(dir.folder(), std::move(options)));
        ASSERT_TRUE(waitFor([&] { return static_cast<ServerLink&>(*peer).ringsReady(); }, 30000ms));
    }

    // The client: announces itself, then answers every 610 with a 611 of
    // the same fields.
    void startClient()
    {
        const uint8_t hello[4] = {4, 0, 600 & 0xFF, 600 >> 8};
        ASSERT_EQ(peer->pushRecvData(hello, 4), 4);
        client = std::thread([this] {
            while (!stopClient.load()) {
                const int length = peer->popSendPacket();
                if (length < 4)
                    continue;
                std::vector<uint8_t> answer(peer->linkBuffer(), peer->linkBuffer() + length);
                if ((answer[2] | answer[3] << 8) != 610)
                    continue;
                answer[2] = 611 & 0xFF;
                answer[3] = 611 >> 8;
                peer->pushRecvData(answer.data(), length);
            }
        });
    }

    std::string results() const { return readFile(dir.path() + "/growth.txt"); }

    EngineModules modules;
    std::shared_ptr<LinkPeer> peer;
    // In memory: every change of a store syncs its files, and the sweep
    // measures the server, not the disk.
    TempWorkingFolder dir{TempFolder::memoryParent()};
    ManualClock clock;
    std::atomic<time_t> calendar{1800000000};
    ServerThread server;
    std::thread client;
    std::atomic<bool> stopClient{false};
    CapturedStream out{dir.path() + "/stdout.txt"};
    CapturedStream err{dir.path() + "/stderr.txt"};
};

}  // namespace

TEST_F(ServerGrowthTest, GrowthSweepOfTheServerCycles)
{
    startServer();
    startClient();
    // The long form sets its own time (tools/growth.sh).
    const char* limit = std::getenv("QX_GROWTH_SERVER_MINUTES");
    const auto minutes = std::chrono::minutes(std::max(1, limit ? std::atoi(limit) : 2));
    // A script error ends the wait at once: the sweep would not go on. The
    // files are read seldom: each read holds a descriptor the probe counts.
    const auto deadline = std::chrono::steady_clock::now() + minutes;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        ended = results().find("GROWTH ") != std::string::npos || !err.text().empty() ||
                out.text().find("traceback") != std::string::npos;
    }
    std::printf("growth sweep on the server:\n%s", results().c_str());
    ASSERT_TRUE(ended) << "the sweep did not end\n" << err.text() << out.text();
    EXPECT_NE(results().find("GROWTH OK\n"), std::string::npos) << err.text();
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(out.text(), "");
}
