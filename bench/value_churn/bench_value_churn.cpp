// Value churn: each frame a script makes 30 points left to the collector
// and 30 objects made with new and deleted, as games do, and never forces a
// collection; the frame's deferred frees run as the frame loop runs them.
// The reference in the same run makes 60 plain Lua tables a frame. Each
// case reports the mean frame time over its last N frames, and the largest
// Lua heap and the resident memory over the first N frames and over the
// last N of 8N.
// Usage: bench_value_churn [N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <lua.hpp>

#include "bench/support/ResidentMemory.h"
#include "bindings/LuaProtectedCall.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/core/CoreBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "core/QXLifetime.h"
#include "core/QXScheduler.h"

namespace {

const char kValues[] = R"(
return function(frame)
  for i = 1, 30 do
    local p = QXPoint(i, frame)
    p.x = p.x + 1
  end
  for i = 1, 30 do
    local d = QXData:new()
    d:setInt(i)
    d:delete()
  end
end
)";

const char kTables[] = R"(
return function(frame)
  for i = 1, 60 do
    local t = {x = i, y = frame}
    t.x = t.x + 1
  end
end
)";

class ChurnState {
    EngineModules modules;

public:
    ChurnState() : scheduler(std::make_unique<QXScheduler>())
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        registerCoreModule(modules);
        registerCoreBindings(modules);
        registerScriptApi(L, modules);
        ScriptHost::attach(L);
    }
    ~ChurnState()
    {
        lua_gc(L, LUA_GCCOLLECT, 0);
        ScriptHost::detach(L);
        lua_close(L);
    }

    // Leaves the frame function of code in the registry.
    void load(const char* code)
    {
        if (luaL_loadstring(L, code) != 0 || luaCallWithTraceback(L, 0, 1) != 0)
            throw std::runtime_error(lua_tostring(L, -1));
        frameFunction = luaL_ref(L, LUA_REGISTRYINDEX);
    }

    void frame(int number)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, frameFunction);
        lua_pushinteger(L, number);
        if (luaCallWithTraceback(L, 1, 0) != 0)
            throw std::runtime_error(lua_tostring(L, -1));
        scheduler->advance(16.0f);
        QXLifetime::flush();
    }

    double heapKb() const { return lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0; }

    std::unique_ptr<QXScheduler> scheduler;
    lua_State* L = nullptr;
    int frameFunction = LUA_NOREF;
};

struct Window {
    double peakHeapKb = 0.0;
    double peakResidentMiB = 0.0;
    double frameUs = 0.0;
};

void runCase(const char* name, const char* code, int n)
{
    ChurnState state;
    state.load(code);
    Window first, last;
    using Clock = std::chrono::steady_clock;
    for (int frame = 1; frame <= 8 * n; ++frame) {
        const auto start = Clock::now();
        state.frame(frame);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        Window* window = frame <= n ? &first : frame > 7 * n ? &last : nullptr;
        if (!window)
            continue;
        window->frameUs += us / n;
        window->peakHeapKb = std::max(window->peakHeapKb, state.heapKb());
        if (frame % 64 == 0)
            window->peakResidentMiB = std::max(window->peakResidentMiB, residentMiB());
    }
    std::printf(
        "%-8s frame %7.1f us | Lua heap %8.0f KB at N, %8.0f KB at 8N | resident %6.1f MiB at N, %6.1f MiB at 8N\n",
        name, last.frameUs, first.peakHeapKb, last.peakHeapKb, first.peakResidentMiB, last.peakResidentMiB);
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    std::printf("N = %d frames, 60 values a frame\n", n);
    try {
        runCase("tables", kTables, n);
        runCase("values", kValues, n);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
