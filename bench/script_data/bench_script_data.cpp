// One million little-endian 32-bit integers read from Lua: through the
// byte array's readInt wrapper, and the same decoding in plain Lua from a
// string with string.byte (the reference), in the same run. Each reports ns
// per read and the process's resident memory after the reads.

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

constexpr int kReads = 1000000;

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
    BenchState(const BenchState&) = delete;
    BenchState& operator=(const BenchState&) = delete;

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

// The same million values for both: i * 2654435761 folded into 32 bits, so
// both signs and every byte value occur. The check sum proves that both
// decoded the same numbers.
const char* kFill =
    "local n = %d\n"
    "local parts = {}\n"
    "for i = 1, n do\n"
    "  local v = (i * 2654435761) %% 4294967296\n"
    "  parts[i] = string.char(v %% 256, math.floor(v / 256) %% 256, math.floor(v / 65536) %% 256,\n"
    "                         math.floor(v / 16777216))\n"
    "end\n"
    "DATA = table.concat(parts)\n"
    "BYTES = QXByteArray()\n"
    "BYTES:init(#DATA)\n"
    "BYTES:writeBuff(DATA, #DATA)\n"
    "collectgarbage('collect')\n";

std::string fillCode()
{
    char code[1024];
    std::snprintf(code, sizeof code, kFill, kReads);
    return code;
}

void report(benchmark::State& state, double totalNs, double sum)
{
    state.counters["ns_per_read"] = totalNs / (static_cast<double>(kReads) * static_cast<double>(state.iterations()));
    // After the reads: it includes what the allocator kept of the fill.
    state.counters["rss_mb"] = residentMiB();
    state.counters["check_sum"] = sum;
}

double globalNumber(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

void BM_ByteArrayReadInt(benchmark::State& state)
{
    BenchState bench;
    bench.run(fillCode());
    const std::string code =
        "local b = BYTES local read = b.readInt b:setPosition(0) local sum = 0\n"
        "for i = 1, " +
        std::to_string(kReads) + " do sum = sum + read(b) end\nSUM = sum";
    double totalNs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.run(code);
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, totalNs, globalNumber(bench.L, "SUM"));
}

void BM_PlainLuaStringByte(benchmark::State& state)
{
    BenchState bench;
    bench.run(fillCode());
    const std::string code =
        "local s = DATA local byte = string.byte local sum = 0 local p = 1\n"
        "for i = 1, " +
        std::to_string(kReads) +
        " do\n"
        "  local a, b, c, d = byte(s, p, p + 3)\n"
        "  local v = a + b * 256 + c * 65536 + d * 16777216\n"
        "  if v >= 2147483648 then v = v - 4294967296 end\n"
        "  sum = sum + v\n"
        "  p = p + 4\n"
        "end\nSUM = sum";
    double totalNs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.run(code);
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, totalNs, globalNumber(bench.L, "SUM"));
}

}  // namespace

BENCHMARK(BM_ByteArrayReadInt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLuaStringByte)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
