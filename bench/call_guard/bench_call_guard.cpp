// The cost ScriptCallGuard adds to a script's call into the engine: 10
// million calls from one Lua loop of a function that reads a number and
// returns one, registered plainly and through the guard, in ns per call.

#include <chrono>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "core/ScriptCallGuard.h"

namespace {

constexpr int kCalls = 10000000;

int twice(lua_State* L)
{
    lua_pushnumber(L, lua_tonumber(L, 1) * 2);
    return 1;
}

class State {
public:
    State()
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_pushcfunction(L, twice);
        lua_setglobal(L, "plain");
        ScriptCallGuard::push<&twice>(L, "guarded");
        lua_setglobal(L, "guarded");
    }
    ~State() { lua_close(L); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void run(const std::string& code)
    {
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            const std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            throw std::runtime_error(error);
        }
    }

    lua_State* L = nullptr;
};

void callLoop(benchmark::State& state, const char* function)
{
    State lua;
    const std::string code =
        std::string("local f = ") + function + " local x = 0 for i = 1, " + std::to_string(kCalls) + " do x = f(i) end";
    double totalNs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lua.run(code);
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ns_per_call"] = totalNs / (static_cast<double>(kCalls) * static_cast<double>(state.iterations()));
}

void BM_PlainFunction(benchmark::State& state)
{
    callLoop(state, "plain");
}

void BM_GuardedFunction(benchmark::State& state)
{
    callLoop(state, "guarded");
}

}  // namespace

BENCHMARK(BM_PlainFunction)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GuardedFunction)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
