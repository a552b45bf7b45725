// The state-scale sweep on the server (state_scale_server.lua): the server's
// script functions timed against what a game server accumulates, at n and
// 4n, and the client's messages against scenes of n and 4n, on the
// server's real threads with the client at the other end of the link.
// QX_SCALE_FORM=long (tools/sweep.sh state_scale) runs the long form.

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "../core/ServerTestSupport.h"
#include "core/EngineModules.h"
#include "link/LinkPeer.h"
#include "server/core/Server.h"
#include "server/core/ServerThread.h"
#include "server/db/DBModule.h"
#include "server/db/DBScriptApi.h"
#include "server/db/DBStore.h"
#include "server/link/ServerLink.h"
#include "server/link/ServerLinkModule.h"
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

// The messages of the link's frames: [u16 length with the header][u16 id].
void appendFrame(std::vector<uint8_t>& out, int id, const std::vector<uint8_t>& payload)
{
    const size_t length = payload.size() + 4;
    out.push_back(static_cast<uint8_t>(length & 0xFF));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(id & 0xFF));
    out.push_back(static_cast<uint8_t>(id >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
}

void appendInt(std::vector<uint8_t>& out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}

int32_t readInt(const uint8_t* at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

// The move ticks' times, read and written on the server's thread only (its
// steps and its script).
struct TickClock {
    static constexpr int kKept = 64;

    void tickEnded()
    {
        last[moves % kKept] = std::chrono::duration<double>(std::chrono::steady_clock::now() - turnStarted).count();
        ++moves;
    }

    std::chrono::steady_clock::time_point turnStarted = std::chrono::steady_clock::now();
    double last[kKept] = {};
    int moves = 0;
};

int scaleClock(lua_State* L)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    lua_pushnumber(L, std::chrono::duration<double>(now).count());
    return 1;
}

// _ScaleTicks(): the move ticks so far; _ScaleTicks(k): the seconds tick k
// took (one of the last few), nothing for another.
int scaleTicks(lua_State* L)
{
    const auto* clock = static_cast<const TickClock*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!lua_isnumber(L, 1)) {
        lua_pushinteger(L, clock->moves);
        return 1;
    }
    const lua_Integer k = lua_tointeger(L, 1);
    if (k < 1 || k > clock->moves || clock->moves - k >= TickClock::kKept)
        return 0;
    lua_pushnumber(L, clock->last[(k - 1) % TickClock::kKept]);
    return 1;
}

// _ScaleFolds(db [, waitMs]): the folds the store has finished (after
// waiting up to waitMs for the one running or asked for), the journal's
// bytes waiting for one, and how many ask for one.
int scaleFolds(lua_State* L)
{
    DBStore* store = dbStoreAt(L, 1);
    if (!store)
        return 0;
    if (lua_isnumber(L, 2))
        store->waitForFolds(std::chrono::milliseconds(lua_tointeger(L, 2)));
    lua_pushinteger(L, store->foldsDone());
    lua_pushnumber(L, static_cast<lua_Number>(store->pendingJournalBytes()));
    lua_pushnumber(L, static_cast<lua_Number>(store->foldThreshold()));
    return 3;
}

// _ScaleClientReads(reads): whether the client reads what the server sends.
int scaleClientReads(lua_State* L)
{
    auto* reads = static_cast<std::atomic<bool>*>(lua_touserdata(L, lua_upvalueindex(1)));
    reads->store(lua_toboolean(L, 1) != 0);
    return 0;
}

class ServerStateScaleTest : public ::testing::Test {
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

    // The test's package: a clock of the server's own thread, whether the
    // client reads what the server sends (a ring the client does not drain
    // fills up), the time the loop's move ticks took (what a call leaves
    // for them), and a store's folds (what a change leaves for its fold).
    EngineModules::ScriptPackage scalePackage()
    {
        return {"state scale", [this](lua_State* L) {
                    lua_register(L, "_ScaleClock", scaleClock);
                    // Steps added after the world's: a turn's own steps run
                    // before its tick, so the tick is the time from this
                    // turn step to this move step.
                    if (Server* server = Server::of(L)) {
                        server->addTurnStep([this] { ticks.turnStarted = std::chrono::steady_clock::now(); });
                        server->addMoveStep([this](int64_t) { ticks.tickEnded(); });
                    }
                    lua_pushlightuserdata(L, &ticks);
                    lua_pushcclosure(L, scaleTicks, 1);
                    lua_setglobal(L, "_ScaleTicks");
                    lua_register(L, "_ScaleFolds", scaleFolds);
                    lua_pushlightuserdata(L, &clientReads);
                    lua_pushcclosure(L, scaleClientReads, 1);
                    lua_setglobal(L, "_ScaleClientReads");
                    return 0;
                }};
    }

    void startServer()
    {
        const std::string script = readFile(QX_TEST_DATA_DIR "/state_scale_server.lua");
        ASSERT_FALSE(script.empty());
        // The growth known and left for now is the sweeps' list's.
        const std::string known = "SCALE_KNOWN_FILE = [[" QX_TEST_DATA_DIR "/../../sweeps/known_faults.txt]]\n";
        writeFile(dir.path() + "/server/Server.lua",
                  std::string(kBaseScript) + known + script + "\n_SetServerInfo(1, 2, \"local\", 3, 0)\n");
        writeFile(dir.path() + "/server/Renew.lua", "");
        ServerOptions options;
        options.consoleFd = -1;
        options.out = out.file();
        options.err = err.file();
        options.scriptPackages = modules.serverScriptPackages();
        options.scriptPackages.push_back(scalePackage());
        ASSERT_TRUE(server.start(dir.folder(), std::move(options)));
        ASSERT_TRUE(waitFor([&] { return static_cast<ServerLink&>(*peer).ringsReady(); }, 30000ms));
    }

    // The client: announces itself, then answers each 640 (kind, count, x,
    // y) with 641, count messages of that kind carrying (x, y), and 642, in
    // one buffer, as a game's client sends a burst.
    void startClient()
    {
        const uint8_t hello[4] = {4, 0, 600 & 0xFF, 600 >> 8};
        ASSERT_EQ(peer->pushRecvData(hello, 4), 4);
        client = std::thread([this] {
            while (!stopClient.load()) {
                if (!clientReads.load()) {
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                const int length = peer->popSendPacket();
                if (length < 4 + 16)
                    continue;
                const uint8_t* packet = peer->linkBuffer();
                if ((packet[2] | packet[3] << 8) != 640)
                    continue;
                const int kind = readInt(packet + 4);
                const int count = std::clamp(readInt(packet + 8), 0, 4000);
                std::vector<uint8_t> burst;
                appendFrame(burst, 641, {});
                for (int i = 0; i < count; ++i) {
                    std::vector<uint8_t> payload;
                    appendInt(payload, readInt(packet + 12) + (i % 2) * 10);
                    appendInt(payload, readInt(packet + 16));
                    appendFrame(burst, kind, payload);
                }
                appendFrame(burst, 642, {});
                size_t sent = 0;
                while (sent < burst.size() && !stopClient.load()) {
                    const int taken = peer->pushRecvData(burst.data() + sent, static_cast<int>(burst.size() - sent));
                    if (taken > 0)
                        sent += static_cast<size_t>(taken);
                    else
                        std::this_thread::sleep_for(1ms);
                }
            }
        });
    }

    std::string results() const { return readFile(dir.path() + "/scale.txt"); }

    EngineModules modules;
    TickClock ticks;
    std::shared_ptr<LinkPeer> peer;
    // In memory: every change of a store syncs its files, and the sweep
    // measures the server, not the disk.
    TempWorkingFolder dir{TempFolder::memoryParent()};
    ServerThread server;
    std::thread client;
    std::atomic<bool> stopClient{false};
    std::atomic<bool> clientReads{true};
    CapturedStream out{dir.path() + "/stdout.txt"};
    CapturedStream err{dir.path() + "/stderr.txt"};
};

}  // namespace

TEST_F(ServerStateScaleTest, EveryFunctionAgainstStatesOfNAnd4N)
{
    startServer();
    startClient();
    const char* form = std::getenv("QX_SCALE_FORM");
    const bool longForm = form && std::strcmp(form, "long") == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(longForm ? 120 : 12);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        ended =
            results().find("STATE SCALE ") != std::string::npos || out.text().find("traceback") != std::string::npos;
    }
    std::printf("state-scale sweep on the server:\n%s", results().c_str());
    ASSERT_TRUE(ended) << "the sweep did not end\n" << err.text() << out.text();
    EXPECT_NE(results().find("STATE SCALE OK\n"), std::string::npos) << err.text();
}
