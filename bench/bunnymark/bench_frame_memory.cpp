// Resident memory of the engine drawing the bunnymark scene for many frames:
// the driver must hand every frame to its rasteriser, or it keeps queueing
// them and memory grows. Prints the resident set at frame 100 and at the
// last frame, and the milliseconds per frame in between. Run it on SDL's
// offscreen driver and under Xvfb with the x11 driver.
// Usage: bench_frame_memory [count [frames [static|moving]]]
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "app/EngineComposition.h"
#include "bench/support/BenchStage.h"
#include "bench/support/ResidentMemory.h"
#include "bindings/LuaProtectedCall.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "core/EngineModules.h"
#include "core/QXDisposePool.h"
#include "display/QXStage.h"
#include "render/QXBitmapData.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXTexture.h"
#include "render/d3d9/DirectX9Context.h"
#include "tests/support/OffscreenStage.h"
#include "tests/support/OffscreenWindow.h"
#include "tolua++.h"

namespace {

// The bitmap is white with a one-pixel black border, and both colours have 0xFF in the top byte.
// The border test uses 25 and 36, the last column and row, so a change of size has to be made in
// the constructor, the loops, that test and the createTexture call in main.
QXBitmapData makeBunny()
{
    QXBitmapData pixels(26, 37);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 26; ++x)
            pixels.setPixel(x, y, x == 0 || y == 0 || x == 25 || y == 36 ? 0xFF000000u : 0xFFFFFFFFu);
    return pixels;
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi yields 0 for text that is not a number, so such a count asks for no images and such a
    // frame count skips the loop.
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 3000;
    // A third argument other than exactly "static" selects the moving scene.
    const bool still = argc > 3 && std::string(argv[3]) == "static";
    BenchStage bench;
    if (!bench.open("frame memory"))
        return 1;
    OffscreenStage* stage = bench.stage;
    DirectX9Context* context = bench.context;
    EngineModules& modules = bench.modules;

    QXBitmapData bunnyPixels = makeBunny();
    QXTexture* bunny = context->createTexture(26, 37, 0, false, false, &bunnyPixels);

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    toluafixInit(L);
    registerScriptApi(L, modules);
    ScriptHost::attach(L);
    // The globals are set before the script runs, so its top-level code can already read them.
    lua_pushinteger(L, count);
    lua_setglobal(L, "BUNNY_COUNT");
    lua_pushboolean(L, still);
    lua_setglobal(L, "BUNNY_STATIC");
    // Lua gets only a pointer here; main keeps ownership and deletes the texture after the Lua
    // state is closed.
    tolua_pushusertype(L, bunny, "QXTexture");
    lua_setglobal(L, "BUNNY_TEXTURE");
    const std::string script = std::string(QX_BUNNYMARK_DIR) + "/bunnymark.lua";
    // The call is skipped when the file does not load.
    if (luaL_loadfile(L, script.c_str()) != 0 || luaCallWithTraceback(L, 0, 0) != 0) {
        std::fprintf(stderr, "[LUA ERROR] %s\n", lua_tostring(L, -1));
        return 1;
    }

    const char* driver = SDL_GetCurrentVideoDriver();
    double atHundred = 0.0;
    auto timed = std::chrono::steady_clock::now();
    for (int frame = 1; frame <= frames; ++frame) {
        stage->advance();
        context->beginFrame();
        context->clear(stage->clearColor[0], stage->clearColor[1], stage->clearColor[2], stage->clearColor[3], 1.0f, 0,
                       0xFFFF);
        stage->renderTree();
        context->endFrame();
        context->present();
        if (frame == 100) {
            // Memory is read once frame 100 has been presented, which leaves the first frames as
            // warm-up. The clock restarts after that reading, so its cost is not timed.
            atHundred = residentMiB();
            timed = std::chrono::steady_clock::now();
        }
    }
    // With the default 3000 frames the divisor is 2900. The fallback of 1 keeps a run of exactly
    // 100 frames from dividing by zero.
    const double msPerFrame =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - timed).count() /
        (frames > 100 ? frames - 100 : 1);
    const double atEnd = residentMiB();
    std::printf(
        "frame memory (%s driver, %d %s images): %.1f MB at frame 100, %.1f MB at frame %d (%+.1f MB); "
        "%.3f ms per frame after frame 100\n",
        driver ? driver : "?", count, still ? "static" : "moving", atHundred, atEnd, frames, atEnd - atHundred,
        msPerFrame);

    // The host lets go of the state while it is still open. Scene objects and the texture go
    // before the context that created it.
    ScriptHost::detach(L);
    lua_close(L);
    stage->removeChildren(true);
    QXDisposePool::instance()->drain();
    QXFreeGPUManager::instance()->dispose();
    bunny->dispose();
    delete bunny;
    delete context;
    delete stage;
    bench.window.close();
    return 0;
}
