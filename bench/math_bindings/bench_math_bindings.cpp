// Cost of the script vector add: one million QXVector3:addvec calls from a
// Lua loop, against the same work done on plain Lua tables in the same run
// (an add into an out table, and one that makes a new table per call, as
// plain scripts usually write it). Reports ns per call, the Lua heap after
// the loop and the process's resident memory.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "bench/support/ResidentMemory.h"
#include "bindings/LuaProtectedCall.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/core/CoreBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "core/QXScheduler.h"

namespace {

constexpr int kCalls = 1000000;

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

// Runs the set-up once, then the loop per iteration; reports ns per call,
// the Lua heap in kB after the last loop and the resident set in MB.
void runLoop(benchmark::State& state, const std::string& setup, const std::string& body)
{
    BenchState bench;
    bench.run(setup);
    const std::string loop = "for i = 1, " + std::to_string(kCalls) + " do " + body + " end";
    // The loop runs on the set-up's globals through locals, as a script would.
    const std::string code = "local a, b, out, add = a, b, out, add " + loop + " check = out or last";
    double totalNs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.run(code);
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    bench.run("assert(check ~= nil)");
    state.counters["ns_per_call"] = totalNs / (static_cast<double>(kCalls) * static_cast<double>(state.iterations()));
    state.counters["lua_heap_kb"] = lua_gc(bench.L, LUA_GCCOUNT, 0);
    state.counters["rss_mb"] = residentMiB();
}

void BM_LoopOnly(benchmark::State& state)
{
    runLoop(state, "a, b, out = 1, 2, 3", "");
}

// The engine's vector add into a caller's out vector: no allocation.
void BM_QXVector3AddvecOut(benchmark::State& state)
{
    runLoop(state, "a, b, out = QXVector3(1, 2, 3), QXVector3(4, 5, 6), QXVector3()", "a:addvec(b, out)");
}

// Without out: the shared temporary, handed back as the same userdata.
void BM_QXVector3AddvecShared(benchmark::State& state)
{
    runLoop(state, "a, b = QXVector3(1, 2, 3), QXVector3(4, 5, 6)", "last = a:addvec(b)");
}

// The reference: the same add on plain tables, into an out table.
void BM_LuaTableAddOut(benchmark::State& state)
{
    runLoop(state,
            "a, b, out = {x = 1, y = 2, z = 3}, {x = 4, y = 5, z = 6}, {x = 0, y = 0, z = 0} "
            "add = function(u, v, o) o.x = u.x + v.x o.y = u.y + v.y o.z = u.z + v.z return o end",
            "add(a, b, out)");
}

// The reference as plain scripts write it: a new table per result.
void BM_LuaTableAddNew(benchmark::State& state)
{
    runLoop(state,
            "a, b = {x = 1, y = 2, z = 3}, {x = 4, y = 5, z = 6} "
            "add = function(u, v) return {x = u.x + v.x, y = u.y + v.y, z = u.z + v.z} end",
            "last = add(a, b)");
}

}  // namespace

BENCHMARK(BM_LoopOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QXVector3AddvecOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QXVector3AddvecShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaTableAddOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaTableAddNew)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
