// Bunnymark on the engine: a hidden 800 x 600 window, the device, the stage
// and a client Lua state with the whole script API; bunnymark.lua adds N
// images and moves them from an ENTER_FRAME listener. Each frame is the
// stage's advance and render with present, as the frame loop does them.
// The images of one picture are drawn together (the engine's default); with
// "single" each image is its own draw call. Leading options:
// - "textures=N" spreads the bunnies over N textures (at most 64) of the
//   same picture, dealt in turn, so no two neighbours in draw order share
//   one: every image then starts a draw of its own, as a UI's many pictures
//   do.
// - "text=N" adds N text fields over the bunnies whose text changes every
//   frame, as a UI's counters and timers do.
// - "pinned=1" first fills the texture copies' pages with 16,384 small
//   pictures drawn in two frames, then lets all but three a page go, so
//   the pages are pinned by a few survivors; the N images are then still,
//   grouped by texture, of 128 x 16 pictures that find no room in the
//   cells left (shown a quarter as wide). "pinned=2" deals those pictures
//   in turn instead, so that every image starts a draw without copies.
// QX_TEXTURE_COPIES=0 in the environment turns the texture copies off.
// Usage: bench_bunnymark [textures=N] [text=N] [pinned=1] [count [frames [warmup [single]]]]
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
#include "display/QXImage.h"
#include "display/QXSprite.h"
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

// A picture as wide and high as asked: a solid colour in a black frame.
QXBitmapData makePicture(int width, int height, uint32_t colour)
{
    QXBitmapData pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.setPixel(x, y, x == 0 || y == 0 || x == width - 1 || y == height - 1 ? 0xFF000000u : colour);
    return pixels;
}

// The frame as the frame loop runs it.
void runFrame(QXStage* stage)
{
    stage->advance();
    stage->renderFrame();
}

// Fills the copies' four pages with 16,384 pictures of 14 x 14 (cells of
// 16), each drawn in two frames so that it is copied, then lets all but
// three a page go: pages pinned by a few survivors, whose free cells fit
// nothing larger. The survivors' images stay on the stage.
std::vector<QXTexture*> pinPages(QXStage* stage, QXContext* context, const QXBitmapData& pixels)
{
    constexpr int kPictures = 16384, kPerPage = 4096;
    std::vector<QXTexture*> kept;
    std::vector<QXTexture*> fillers;
    std::vector<QXImage*> images;
    auto* layer = new QXSprite();
    stage->addChild(layer);
    for (int i = 0; i < kPictures; ++i) {
        QXTexture* texture = context->createTexture(14, 14, 0, false, false, const_cast<QXBitmapData*>(&pixels));
        auto* image = new QXImage();
        image->setTexture(texture);
        image->setPositionX(static_cast<float>(i % 50 * 16));
        image->setPositionY(static_cast<float>(i / 50 % 37 * 16));
        layer->addChild(image);
        fillers.push_back(texture);
        images.push_back(image);
    }
    for (int frame = 0; frame < 3; ++frame)
        runFrame(stage);
    for (int i = 0; i < kPictures; ++i) {
        const int inPage = i % kPerPage;
        if (inPage == 7 || inPage == 2000 || inPage == 4000) {
            kept.push_back(fillers[static_cast<size_t>(i)]);
            continue;
        }
        layer->removeChild(images[static_cast<size_t>(i)], true);
    }
    QXDisposePool::instance()->drain();
    for (int i = 0; i < kPictures; ++i) {
        const int inPage = i % kPerPage;
        if (inPage == 7 || inPage == 2000 || inPage == 4000)
            continue;
        fillers[static_cast<size_t>(i)]->dispose();
        delete fillers[static_cast<size_t>(i)];
    }
    return kept;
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
    int textureCount = 1, textFields = 0, pinned = 0;
    // Leading options, in any order.
    while (argc > 1 && std::strchr(argv[1], '=')) {
        const std::string option = argv[1];
        const int value = std::atoi(std::strchr(argv[1], '=') + 1);
        if (option.rfind("textures=", 0) == 0)
            textureCount = std::min(std::max(value, 1), 64);
        else if (option.rfind("text=", 0) == 0)
            textFields = std::min(std::max(value, 0), 1000);
        else if (option.rfind("pinned=", 0) == 0)
            pinned = std::min(std::max(value, 0), 2);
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
    const QXBitmapData fillerPixels = makePicture(14, 14, 0xFF40A0FFu);
    std::vector<QXBitmapData> barPixels;
    std::vector<QXTexture*> survivors;
    if (pinned) {
        survivors = pinPages(stage, context, fillerPixels);
        for (int i = 0; i < textureCount; ++i)
            barPixels.push_back(makePicture(128, 16, 0xFF000000u | (0x3F7FBFu * static_cast<uint32_t>(i + 1))));
    }
    std::vector<QXTexture*> bunnies;
    for (int i = 0; i < textureCount; ++i)
        bunnies.push_back(pinned ? context->createTexture(128, 16, 0, false, false, &barPixels[static_cast<size_t>(i)])
                                 : context->createTexture(26, 37, 0, false, false, &bunnyPixels));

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
    lua_pushinteger(L, textFields);
    lua_setglobal(L, "TEXT_FIELDS");
    if (pinned) {
        lua_pushboolean(L, 1);
        lua_setglobal(L, "BUNNY_STATIC");
        lua_pushboolean(L, pinned == 1);
        lua_setglobal(L, "BUNNY_GROUPED");
        lua_pushnumber(L, 0.25);
        lua_setglobal(L, "BUNNY_SCALE_X");
    }
    const std::string script = std::string(QX_BUNNYMARK_DIR) + "/bunnymark.lua";
    if (luaL_loadfile(L, script.c_str()) != 0 || luaCallWithTraceback(L, 0, 0) != 0) {
        std::fprintf(stderr, "[LUA ERROR] %s\n", lua_tostring(L, -1));
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    double updateMs = 0.0, drawMs = 0.0, presentMs = 0.0, mainCpuMs = 0.0;
    int queueDrawsAtStart = 0, copiesAtStart = 0;
    for (int frame = 0; frame < warmup + frames; ++frame) {
        if (frame == warmup) {
            queueDrawsAtStart = context->imageQueueDraws();
            copiesAtStart = context->atlas().copiesMade();
        }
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
    if (frames > 0) {
        std::printf(
            "qxengine%s%s: %d sprites over %d textures%s%s, %.3f ms per frame over %d frames (update %.3f, draw "
            "%.3f, present %.3f; main thread busy %.3f; %d images, %d device draws; peak resident %.1f MB)\n",
            batch ? "" : " (one draw per image)", context->isCopyingTextures() ? "" : " (texture copies off)", count,
            textureCount, textFields ? (", " + std::to_string(textFields) + " changing text fields").c_str() : "",
            pinned ? ", pinned pages" : "", (updateMs + drawMs + presentMs) / frames, frames, updateMs / frames,
            drawMs / frames, presentMs / frames, mainCpuMs / frames, images, deviceDraws, peakResidentMb());
        const QXTextureAtlas& atlas = context->atlas();
        std::printf("  texture copies: %d pages, %d copies made (%d in the timed frames), %d pages emptied for room\n",
                    atlas.pageCount(), atlas.copiesMade(), atlas.copiesMade() - copiesAtStart,
                    atlas.pagesEmptiedForRoom());
    }

    ScriptHost::detach(L);
    lua_close(L);
    stage->removeChildren(true);
    QXDisposePool::instance()->drain();
    QXFreeGPUManager::instance()->dispose();
    for (QXTexture* bunny : bunnies) {
        bunny->dispose();
        delete bunny;
    }
    for (QXTexture* survivor : survivors) {
        survivor->dispose();
        delete survivor;
    }
    delete context;
    delete stage;
    window.close();
    return 0;
}
