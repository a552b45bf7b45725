// Cost of crossing from Lua into the engine through the script API: a method
// call with 0 and with 3 number arguments, and events delivered to Lua
// listeners. Each run does 10 million calls from one Lua loop (or 1 million
// dispatches) and reports ns per call or event, with the process's resident
// memory.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "BenchTarget.h"
#include "bench/support/ResidentMemory.h"
#include "bindings/LuaProtectedCall.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/core/CoreBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "core/QXEvent.h"
#include "core/QXEventDispatcher.h"
#include "core/QXScheduler.h"
#include "tolua++.h"

int tolua_bench_target_open(lua_State* L);

namespace {

constexpr int kCalls = 10000000;
constexpr int kEvents = 1000000;

template <class T>
int collectBench(lua_State* L)
{
    delete static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    return 0;
}

// The receiver's class table, entered once with its collector; its package
// adds the members.
void openBenchTarget(lua_State* L)
{
    tolua_usertype(L, "BenchTarget");
    tolua_usertype(L, "BenchMiddle");
    tolua_usertype(L, "BenchLeaf");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_cclass(L, "BenchTarget", "BenchTarget", "", collectBench<BenchTarget>);
    tolua_cclass(L, "BenchMiddle", "BenchMiddle", "BenchTarget", collectBench<BenchMiddle>);
    tolua_cclass(L, "BenchLeaf", "BenchLeaf", "BenchMiddle", collectBench<BenchLeaf>);
    tolua_endmodule(L);
    tolua_bench_target_open(L);
}

class BenchState {
    EngineModules modules;

public:
    BenchState() : scheduler(std::make_unique<QXScheduler>())
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        registerCoreModule(modules);
        registerCoreBindings(modules);
        registerScriptApi(L, modules);
        openBenchTarget(L);
        ScriptHost::attach(L);
    }
    ~BenchState()
    {
        lua_gc(L, LUA_GCCOLLECT, 0);
        ScriptHost::detach(L);
        lua_close(L);
    }

    void run(const std::string& code)
    {
        if (luaL_loadstring(L, code.c_str()) != 0 || luaCallWithTraceback(L, 0, 0) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            throw std::runtime_error(error);
        }
    }

    std::unique_ptr<QXScheduler> scheduler;
    lua_State* L = nullptr;
};

// Times one run of body and adds it to the total.
template <class Body>
void timed(double& totalNs, Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Nanoseconds per call (or event) over all iterations.
void reportPerCall(benchmark::State& state, double totalNs, int count)
{
    state.counters["ns_per_call"] = totalNs / (static_cast<double>(count) * static_cast<double>(state.iterations()));
    state.counters["rss_MiB"] = residentMiB();
}

void BM_LoopOnly(benchmark::State& state)
{
    BenchState bench;
    bench.run("target = BenchTarget:new_local()");
    const std::string code = "local t = target for i = 1, " + std::to_string(kCalls) + " do end";
    double totalNs = 0;
    for (auto _ : state)
        timed(totalNs, [&] { bench.run(code); });
    reportPerCall(state, totalNs, kCalls);
}

void BM_MethodNoArguments(benchmark::State& state)
{
    BenchState bench;
    bench.run("target = BenchTarget:new_local()");
    const std::string code =
        "local t = target local get = t.getValue for i = 1, " + std::to_string(kCalls) + " do get(t) end";
    double totalNs = 0;
    for (auto _ : state)
        timed(totalNs, [&] { bench.run(code); });
    reportPerCall(state, totalNs, kCalls);
}

void BM_MethodNoArgumentsColon(benchmark::State& state)
{
    BenchState bench;
    bench.run("data = QXData()");
    const std::string code = "local d = data for i = 1, " + std::to_string(kCalls) + " do d:getInt() end";
    double totalNs = 0;
    for (auto _ : state)
        timed(totalNs, [&] { bench.run(code); });
    reportPerCall(state, totalNs, kCalls);
}

// The receiver and method of BM_MethodNoArguments, looked up on every call.
void BM_MethodNoArgumentsColonSameReceiver(benchmark::State& state)
{
    BenchState bench;
    bench.run("target = BenchTarget:new_local()");
    const std::string code = "local t = target for i = 1, " + std::to_string(kCalls) + " do t:getValue() end";
    double totalNs = 0;
    for (auto _ : state)
        timed(totalNs, [&] { bench.run(code); });
    reportPerCall(state, totalNs, kCalls);
}

// The two forms above in turn, a tenth of the calls each, in one state: timed
// one after the other, a machine whose speed drifts over seconds puts the
// drift into their ratio; here both forms see it alike.
void BM_ColonAgainstFetchedOnce(benchmark::State& state)
{
    constexpr int kRounds = 10;
    constexpr int kCallsEach = kCalls / kRounds;
    BenchState bench;
    bench.run("target = BenchTarget:new_local()");
    const std::string loop = "for i = 1, " + std::to_string(kCallsEach) + " do ";
    const std::string fetched = "local t = target local get = t.getValue " + loop + "get(t) end";
    const std::string colon = "local t = target " + loop + "t:getValue() end";
    double fetchedNs = 0, colonNs = 0;
    // The fastest round of each form as well: a round another process
    // interrupted is slower, never faster.
    double fastestFetched = 1e300, fastestColon = 1e300;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            double fetchedRound = 0, colonRound = 0;
            timed(fetchedRound, [&] { bench.run(fetched); });
            timed(colonRound, [&] { bench.run(colon); });
            fetchedNs += fetchedRound;
            colonNs += colonRound;
            fastestFetched = std::min(fastestFetched, fetchedRound);
            fastestColon = std::min(fastestColon, colonRound);
        }
    }
    const double calls = static_cast<double>(kCallsEach) * kRounds * static_cast<double>(state.iterations());
    state.counters["fetched_ns"] = fetchedNs / calls;
    state.counters["colon_ns"] = colonNs / calls;
    state.counters["ratio"] = colonNs / fetchedNs;
    state.counters["fastest_ratio"] = fastestColon / fastestFetched;
    state.counters["rss_MiB"] = residentMiB();
}

// A method of a class two levels up, fetched once and looked up on every
// call (obj:setPositionX(x) on an image is the engine's case).
void BM_InheritedMethodFetchedOnce(benchmark::State& state)
{
    BenchState bench;
    bench.run("target = BenchLeaf:new_local()");
    const std::string code =
        "local t = target local get = t.getValue for i = 1, " + std::to_string(kCalls) + " do get(t) end";
    double totalNs = 0;
    for (auto _ : state)
        timed(totalNs, [&] { bench.run(code); });
    reportPerCall(state, totalNs, kCalls);
}

void BM_InheritedMethodColon(benchmark::State& state)
{
    BenchState bench;
    bench.run("target = BenchLeaf:new_local()");
    const std::string code = "local t = target for i = 1, " + std::to_string(kCalls) + " do t:getValue() end";
    double totalNs = 0;
    for (auto _ : state)
        timed(totalNs, [&] { bench.run(code); });
    reportPerCall(state, totalNs, kCalls);
}

void BM_MethodThreeNumbers(benchmark::State& state)
{
    BenchState bench;
    bench.run("target = BenchTarget:new_local()");
    const std::string code =
        "local t = target local set = t.setValues for i = 1, " + std::to_string(kCalls) + " do set(t, i, 2.5, 3) end";
    double totalNs = 0;
    for (auto _ : state)
        timed(totalNs, [&] { bench.run(code); });
    reportPerCall(state, totalNs, kCalls);
}

// One registered Lua listener; the engine dispatches to it.
void BM_DispatchToLuaListener(benchmark::State& state)
{
    BenchState bench;
    bench.run(
        "received = 0 dispatcher = QXEventDispatcher:createObj() "
        "dispatcher:addEventListener(QXEvent.COMPLETE, QXFunction(function(e) received = received + 1 end, "
        "'QXEvent'))");
    bench.scheduler->advance(16.0f);
    lua_getglobal(bench.L, "dispatcher");
    auto* dispatcher = static_cast<QXEventDispatcher*>(tolua_tousertype(bench.L, -1, nullptr));
    lua_pop(bench.L, 1);
    QXEvent event(dispatcher, QXEvent::COMPLETE);
    double totalNs = 0;
    for (auto _ : state) {
        timed(totalNs, [&] {
            for (int i = 0; i < kEvents; ++i) {
                event.init(dispatcher, QXEvent::COMPLETE);
                dispatcher->dispatch(&event);
            }
        });
    }
    reportPerCall(state, totalNs, kEvents);
    delete dispatcher;
}

// addEventListener from Lua, the tick that applies it, one dispatch to the
// listener, and its removal: the whole life of a script listener.
void BM_AddListenerAndDispatch(benchmark::State& state)
{
    BenchState bench;
    bench.run(
        "dispatcher = QXEventDispatcher:createObj() "
        "listener = QXFunction(function(e) end, 'QXEvent') "
        "function addListener() dispatcher:addEventListener(QXEvent.COMPLETE, listener) end "
        "function removeListener() dispatcher:removeEventListener(QXEvent.COMPLETE, listener) end");
    lua_getglobal(bench.L, "dispatcher");
    auto* dispatcher = static_cast<QXEventDispatcher*>(tolua_tousertype(bench.L, -1, nullptr));
    lua_pop(bench.L, 1);
    constexpr int kRounds = kEvents / 10;
    QXEvent event(dispatcher, QXEvent::COMPLETE);
    double totalNs = 0;
    for (auto _ : state) {
        timed(totalNs, [&] {
            for (int i = 0; i < kRounds; ++i) {
                lua_getglobal(bench.L, "addListener");
                lua_call(bench.L, 0, 0);
                bench.scheduler->advance(1.0f);
                event.init(dispatcher, QXEvent::COMPLETE);
                dispatcher->dispatch(&event);
                lua_getglobal(bench.L, "removeListener");
                lua_call(bench.L, 0, 0);
                bench.scheduler->advance(1.0f);
            }
        });
    }
    reportPerCall(state, totalNs, kRounds);
    delete dispatcher;
}

BENCHMARK(BM_LoopOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MethodNoArguments)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MethodNoArgumentsColon)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MethodNoArgumentsColonSameReceiver)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColonAgainstFetchedOnce)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InheritedMethodFetchedOnce)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InheritedMethodColon)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MethodThreeNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DispatchToLuaListener)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddListenerAndDispatch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
