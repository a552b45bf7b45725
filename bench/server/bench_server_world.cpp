// The world's ticks at the scale such servers meet: N players walking in one
// scene, each seeing the notices of its nine zones, plus N / 5 monsters that
// think every AI tick. Reports one movement tick with the notices it causes
// and one AI tick, in ms of this (one) thread's CPU time, for N = 1,000, 5,000 and
// 20,000, next to an all-pairs distance scan over the same objects. The
// scene grows with N (about 20 players per zone, as players spread out),
// so the work per mover stays the same. A plain program: it prints its
// figures and exits.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <lua.hpp>

#include "server/link/ObjIDManager.h"
#include "server/link/ObjPool.h"
#include "server/link/SendPacket.h"
#include "server/world/AOI.h"
#include "server/world/ObjMovement.h"
#include "server/world/PacketSink.h"
#include "server/world/ServerWorld.h"

namespace {

// The thread's own CPU time: the figures are what one core spends, however
// busy the machine is with other work.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec));
    }
};

constexpr int kPlayersPerZone = 20;
constexpr int kMoveTicks = 300;
constexpr int64_t kMovePeriodMicros = 18000;
constexpr int kAITicks = 20;

// Counts packets and receivers as the send ring would take them.
class CountingSink : public PacketSink {
public:
    SendPacket* sendSlot() override { return mSlot.get(); }
    void queueSend() override
    {
        ++packets;
        receivers += mSlot->count;
    }
    long packets = 0;
    long receivers = 0;

private:
    std::unique_ptr<SendPacket> mSlot{new SendPacket()};
};

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

double millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    double moveMs;
    double noticesPerTick;
    double aiMs;
    double allPairsMs;
    long pairs;
    long residentKb;
};

Figures run(int players, lua_State* L, int doAI)
{
    std::mt19937 random(1234 + players);
    ObjIDManager ids;
    ObjPool pool(ids, players + players / 5 + 16);
    CountingSink sink;
    AOI aoi(ids, sink, stderr);
    const int zonesPerSide = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(players) / kPlayersPerZone)));
    const int side = zonesPerSide * 800;
    const int map = aoi.newMap("bench", side / 48 + 1, side / 32 + 1);
    AOIScene& scene = *aoi.scene(aoi.addScene(map, false, false));
    std::uniform_int_distribution<int> coordinate(0, side - 1);

    std::vector<Obj*> movers;
    for (int i = 0; i < players + players / 5; ++i) {
        Obj* obj = pool.take();
        const bool player = i < players;
        obj->type = player ? Obj::HUMAN : Obj::MONSTER;
        obj->fd = player ? i % 18000 : -1;
        obj->status = Obj::READY;
        obj->speed = static_cast<int16_t>(player ? 150 : 80);
        const uint8_t look[24] = {};
        obj->setAppearance(look, 24);
        scene.enter(*obj, coordinate(random), coordinate(random));
        if (player)
            movers.push_back(obj);
    }
    Figures f{};
    // The scripts' part: a player that arrived walks on to a new point.
    const auto walkOn = [&] {
        for (Obj* obj : movers)
            if (!ObjMovement::isMoving(*obj))
                ObjMovement::startMove(*obj, coordinate(random), coordinate(random), false);
    };
    walkOn();
    sink.packets = 0;
    Clock::duration moving{};
    for (int tick = 0; tick < kMoveTicks; ++tick) {
        const Clock::time_point start = Clock::now();
        ServerWorld::moveScenes(aoi, kMovePeriodMicros);
        moving += Clock::now() - start;
        walkOn();
    }
    f.moveMs = millis(moving) / kMoveTicks;
    f.noticesPerTick = static_cast<double>(sink.packets) / kMoveTicks;

    Clock::duration thinking{};
    for (int tick = 0; tick < kAITicks; ++tick) {
        const Clock::time_point start = Clock::now();
        ServerWorld::thinkScenes(aoi, [L, doAI](int id) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, doAI);
            lua_pushinteger(L, id);
            if (lua_pcall(L, 1, 0, 0) != 0)
                lua_pop(L, 1);
        });
        thinking += Clock::now() - start;
    }
    f.aiMs = millis(thinking) / kAITicks;
    f.residentKb = residentKilobytes();

    // The reference: who sees whom by comparing every pair (the nine zones
    // reach at least 800 px, at most 1,600 px).
    const std::vector<Obj*>& all = scene.objects();
    const Clock::time_point start = Clock::now();
    long pairs = 0;
    for (size_t a = 0; a < all.size(); ++a)
        for (size_t b = a + 1; b < all.size(); ++b) {
            const double dx = all[a]->positionX - all[b]->positionX;
            const double dy = all[a]->positionY - all[b]->positionY;
            pairs += std::sqrt(dx * dx + dy * dy) <= 1200.0;
        }
    f.allPairsMs = millis(Clock::now() - start);
    f.pairs = pairs;
    return f;
}

}  // namespace

int main()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // A monster's thought: a little arithmetic, as a script's AI would do.
    luaL_dostring(L, "local n = 0 function DoAI(id) n = n + id % 7 end");
    lua_getglobal(L, "DoAI");
    const int doAI = luaL_ref(L, LUA_REGISTRYINDEX);

    std::printf("resident memory at start: %ld kB\n", residentKilobytes());
    std::printf("%8s %14s %16s %12s %16s %14s\n", "players", "MoveTick ms", "notices/tick", "AI tick ms",
                "all-pairs ms", "resident kB");
    for (int players : {1000, 5000, 20000}) {
        const Figures f = run(players, L, doAI);
        std::printf("%8d %14.3f %16.1f %12.3f %16.3f %14ld\n", players, f.moveMs, f.noticesPerTick, f.aiMs,
                    f.allPairsMs, f.residentKb);
        std::fflush(stdout);
    }
    lua_close(L);
    return 0;
}
