// Bunnymark on the engine: a hidden 800 x 600 window, the device, the stage
// and a client Lua state with the whole script API; bunnymark.lua adds N
// images and moves them from an ENTER_FRAME listener. Each frame is the
// stage's advance and render with present, as the frame loop does them.
// The images of one picture are drawn together (the engine's default); with
// "single" each image is its own draw call. A leading "textures=N" spreads
// the bunnies over N textures (at most 64) of the same picture, dealt in
// turn, so no two neighbours in draw order share one: every image then
// starts a draw of its own, as a UI's many pictures do.
// Usage: bench_bunnymark [textures=N] [count [frames [warmup [single]]]]
#include <SDL.h>

#include <time.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lua.hpp>

#include "app/EngineComposition.h"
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

// The same 26 x 37 picture as the LÖVE scene: white with a black frame.
QXBitmapData makeBunny()
{
    QXBitmapData pixels(26, 37);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 26; ++x)
            pixels.setPixel(x, y, x == 0 || y == 0 || x == 25 || y == 36 ? 0xFF000000u : 0xFFFFFFFFu);
    return pixels;
}

// CPU time of the calling thread: the part of a frame the engine itself
// spends, apart from the driver's rasteriser threads.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Peak resident set of this process in megabytes (VmHWM), comparable with
// the maximum resident size /usr/bin/time gives for LÖVE.
double peakResidentMb()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0.0;
    char line[256];
    double kb = 0.0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::atof(line + 6);
    std::fclose(status);
    return kb / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    int textureCount = 1;
    if (argc > 1 && std::strncmp(argv[1], "textures=", 9) == 0) {
        textureCount = std::min(std::max(std::atoi(argv[1] + 9), 1), 64);
        --argc;
        ++argv;
    }
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    const int warmup = argc > 3 ? std::atoi(argv[3]) : 10;
    const bool batch = !(argc > 4 && std::string(argv[4]) == "single");
    OffscreenWindow window;
    if (!window.open("bunnymark", 800, 600)) {
        std::fprintf(stderr, "no window: %s\n", window.getError().c_str());
        return 1;
    }
    // The engine's own wiring, as the application does it.
    EngineModules modules;
    registerEngineModules(modules);
    auto* stage = new OffscreenStage(window.getHandle());
    stage->useModules(modules);
    stage->setWidth(800);
    stage->setHeight(600);
    stage->init();
    auto* context = new DirectX9Context();
    context->createDevice(stage);
    context->setImageBatching(batch);
    // Presenting must not wait for a display refresh.
    SDL_GL_SetSwapInterval(0);

    QXBitmapData bunnyPixels = makeBunny();
    std::vector<QXTexture*> bunnies;
    for (int i = 0; i < textureCount; ++i)
        bunnies.push_back(context->createTexture(26, 37, 0, false, false, &bunnyPixels));

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    toluafixInit(L);
    registerScriptApi(L, modules);
    ScriptHost::attach(L);
    lua_pushinteger(L, count);
    lua_setglobal(L, "BUNNY_COUNT");
    lua_createtable(L, textureCount, 0);
    for (int i = 0; i < textureCount; ++i) {
        tolua_pushusertype(L, bunnies[static_cast<size_t>(i)], "QXTexture");
        lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "BUNNY_TEXTURES");
    const std::string script = std::string(QX_BUNNYMARK_DIR) + "/bunnymark.lua";
    if (luaL_loadfile(L, script.c_str()) != 0 || luaCallWithTraceback(L, 0, 0) != 0) {
        std::fprintf(stderr, "[LUA ERROR] %s\n", lua_tostring(L, -1));
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    double updateMs = 0.0, drawMs = 0.0, presentMs = 0.0, mainCpuMs = 0.0;
    int queueDrawsAtStart = 0;
    for (int frame = 0; frame < warmup + frames; ++frame) {
        if (frame == warmup)
            queueDrawsAtStart = context->imageQueueDraws();
        const double cpuStart = threadCpuMs();
        Clock::time_point start = Clock::now();
        stage->advance();
        Clock::time_point advanced = Clock::now();
        // The steps of the stage's renderFrame, timed apart: the tree's draw
        // calls, then the end of the frame with present, where the driver
        // finishes what the calls queued. Images the tree left queued in the
        // context are drawn by endFrame, inside the second figure.
        context->beginFrame();
        context->clear(stage->clearColor[0], stage->clearColor[1], stage->clearColor[2], stage->clearColor[3], 1.0f, 0,
                       0xFFFF);
        stage->renderTree();
        Clock::time_point drawn = Clock::now();
        context->endFrame();
        context->present();
        Clock::time_point presented = Clock::now();
        if (frame >= warmup) {
            updateMs += std::chrono::duration<double, std::milli>(advanced - start).count();
            drawMs += std::chrono::duration<double, std::milli>(drawn - advanced).count();
            presentMs += std::chrono::duration<double, std::milli>(presented - drawn).count();
            mainCpuMs += threadCpuMs() - cpuStart;
        }
    }
    // The stage's statistic counts images however they are drawn; the
    // device's draws of a frame are the queue's, or one per image.
    const int images = stage->renderState.drawCalls;
    const int deviceDraws =
        batch ? (context->imageQueueDraws() - queueDrawsAtStart + frames - 1) / std::max(frames, 1) : images;
    // No timed frames: the short run of a whole-process timing.
    if (frames > 0)
        std::printf(
            "qxengine%s: %d sprites over %d textures, %.3f ms per frame over %d frames (update %.3f, draw %.3f, "
            "present %.3f; "
            "main thread busy %.3f; %d images, %d device draws; peak resident %.1f MB)\n",
            batch ? "" : " (one draw per image)", count, textureCount, (updateMs + drawMs + presentMs) / frames, frames,
            updateMs / frames, drawMs / frames, presentMs / frames, mainCpuMs / frames, images, deviceDraws,
            peakResidentMb());

    ScriptHost::detach(L);
    lua_close(L);
    stage->removeChildren(true);
    QXDisposePool::instance()->drain();
    QXFreeGPUManager::instance()->dispose();
    for (QXTexture* bunny : bunnies) {
        bunny->dispose();
        delete bunny;
    }
    delete context;
    delete stage;
    window.close();
    return 0;
}
