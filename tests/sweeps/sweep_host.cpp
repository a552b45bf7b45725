// qxsweep: the host of the script API sweeps. One application is made as
// main() makes it (the window's stage drawn through the device on SDL's
// offscreen driver, the asset queue, sound, the start script) in a work
// folder holding the repository's small fixtures and the test models, and a
// sweep driver (tests/sweeps/lua) walks its doors.
//
//   qxsweep --work DIR --driver NAME [--progress FILE] [key=value ...]
//
// A driver's run is a coroutine: the host resumes it, it answers how many
// frames it wants, and the host runs them here, outside any script call, as
// the application's loop does (advance, draw, then the lifetime flush). So a
// door's steps run as a game script's own code does, and every callback
// comes from the engine's real frame. The key=value arguments reach the
// driver as a table.
//
// What the driver writes with qxsweep.mark goes straight to the progress
// file (one write each, unbuffered), so a door that kills the process has
// already named itself there: the runner (run_sweeps.py) reads the file to
// know which door faulted, and starts the host again after it.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include <lua.hpp>

#include "app/App.h"
#include "bindings/LuaProtectedCall.h"
#include "core/QXLifetime.h"
#include "core/QXObject.h"
#include "platform/win32/QXPlatform.h"
#include "platform/win32/Win32Platform.h"
#include "render/QXRenderError.h"
#include "tests/support/PeakLiveBytes.h"
#include "tests/support/SdlEvents.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxFramesPerYield = 600;
constexpr int kMaxClockStepMs = 5000;
// The exit status that asks the runner to start the host again.
constexpr int kRestartStatus = 75;
// What one measured script call may take: its largest single block, all it
// holds at once with the frames after it (its peak of live bytes: a call
// made of many small blocks has no large one), and its time (a sanitized
// build runs several times slower than a game's).
constexpr double kMeasureBudgetBytes = 300.0 * 1024 * 1024;
constexpr double kMeasureTotalBytes = 512.0 * 1024 * 1024;
constexpr double kMeasureBudgetMs = 5000.0;

App* gApp = nullptr;
int gProgress = -1;
const char* gPhase = "script";
long gFrames = 0;
std::chrono::steady_clock::time_point gMeasureStart;

// Files the doors load, from the repository's own fixtures: where each comes
// from (under the source folder) and its name in the work folder.
const std::pair<const char*, const char*> kFixtures[] = {
    {"samples/images/ball.png", "images/ball.png"},
    {"samples/images/coin_0.png", "images/coin_0.png"},
    {"samples/images/coin_1.png", "images/coin_1.png"},
    {"samples/images/flower.png", "images/flower.png"},
    {"samples/images/grass.png", "images/grass.png"},
    {"samples/images/noise.png", "images/noise.png"},
    {"samples/images/rock.png", "images/rock.png"},
    {"samples/images/sand.png", "images/sand.png"},
    {"samples/images/spark.png", "images/spark.png"},
    {"samples/images/water.png", "images/water.png"},
    {"samples/sounds/chime.mp3", "sounds/chime.mp3"},
    {"samples/effects/swing.effect", "effects/swing.effect"},
    {"samples/scenes/weathers.xml", "scenes/weathers.xml"},
    {"tests/fuzz/corpus/fuzz_particle_file/every_kind.particle", "effects/every_kind.particle"},
    {"tests/fuzz/corpus/fuzz_effect_file/hit.effect", "effects/hit.effect"},
    // The particle files hit.effect names, with the picture they name.
    {"tests/fuzz/corpus/fuzz_particle_file/every_kind.particle", "effects/spark.particle"},
    {"tests/fuzz/corpus/fuzz_particle_file/ring_streak.particle", "effects/smoke.particle"},
    {"samples/images/spark.png", "effects/spark.png"},
    {"tests/fuzz/corpus/fuzz_layout/widgets.xml", "ui/widgets.xml"},
    {"tests/fuzz/corpus/fuzz_layout/richtext.xml", "ui/richtext.xml"},
    {"tests/fuzz/corpus/fuzz_story_file/full.story", "stories/full.story"},
    {"tests/fuzz/corpus/fuzz_config/game.cfg", "data/game.cfg"},
    {"tests/fuzz/world/corpus/maze.map", "maps/maze.map"},
    {"tests/sweeps/fixtures/sweep.story", "stories/sweep.story"},
    {"tests/sweeps/fixtures/hero.txt", "models/hero.txt"},
    {"tests/sweeps/fixtures/main.lua", "scripts/main.lua"},
    {"tests/sweeps/fixtures/Server.lua", "scripts/server/Server.lua"},
};

// Ends the host at once: the server thread may be running, and the exit
// handlers would take down what it still uses.
void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "qxsweep: %s%s\n", what, detail.c_str());
    std::fflush(stderr);
    _exit(2);
}

void copyFile(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec)
        fail("cannot copy ", from.string() + ": " + ec.message());
}

void copyFixtures(const fs::path& work)
{
    const fs::path source(QX_SWEEP_SOURCE_DIR);
    for (const auto& [from, to] : kFixtures)
        copyFile(source / from, work / to);
    // The test models the fixture writer made at build time.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(QX_SWEEP_MODEL_DIR, ec))
        if (entry.is_regular_file())
            copyFile(entry.path(), work / "models" / entry.path().filename());
    if (ec)
        fail("cannot list the test models: ", ec.message());
    // Where the world's own files are made (the scene's, the map's tiles)
    // and where the doors' saves go.
    for (const char* folder : {"world", "out", "tiles/1", "occ/1"})
        fs::create_directories(work / folder);
    if (!fs::exists(work / "config.ini")) {
        std::FILE* config = std::fopen((work / "config.ini").c_str(), "w");
        if (!config)
            fail("cannot write config.ini", "");
        std::fputs("[default]\n", config);
        std::fclose(config);
    }
}

// One frame as the application's loop runs it, on the fixed clock.
void runFrame(int ms)
{
    static_cast<Win32Platform*>(QXPlatform::instance)->advanceFixedClock(ms);
    gPhase = "advance";
    gApp->stage.pumpMessages();
    gApp->stage.advance();
    if (!gApp->stage.closed) {
        gPhase = "render";
        try {
            gApp->stage.renderFrame();
        } catch (const QXRenderError&) {
            // A frame the device refuses costs that frame, as in the application.
        }
    }
    gPhase = "script";
    QXLifetime::flush();
    ++gFrames;
}

// One line in the progress file, in one write where it can.
void writeProgress(std::string line)
{
    line += '\n';
    if (gProgress < 0)
        return;
    const char* at = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = write(gProgress, at, left);
        if (n <= 0)
            break;
        at += n;
        left -= static_cast<size_t>(n);
    }
}

// qxsweep.mark(text): one line in the progress file.
int luaMark(lua_State* L)
{
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    writeProgress(std::string(text, size));
    return 0;
}

// qxsweep.measureStart(): from here the largest single allocation, the peak
// of live bytes and the time are measured (the sanitizer's malloc hook sees
// every block, the engine's, the system libraries' and the frames' alike).
int luaMeasureStart(lua_State*)
{
    PeakLiveBytes::reset();
    gMeasureStart = std::chrono::steady_clock::now();
    return 0;
}

// qxsweep.measureEnd(label): what the steps since measureStart took, written
// to the progress file ("measured <block bytes> <ms> <peak bytes> <label>")
// and answered (block bytes, ms, peak bytes). Past the budget (a block over
// 300 MB, over 512 MB held at once, over five seconds) it is a fault,
// reported as the runner reads it, and the process ends there.
int luaMeasureEnd(lua_State* L)
{
    const char* label = luaL_checkstring(L, 1);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gMeasureStart).count();
    const bool counted = PeakLiveBytes::available();
    const double bytes = counted ? static_cast<double>(PeakLiveBytes::largest()) : 0.0;
    const double peak = counted ? static_cast<double>(PeakLiveBytes::get()) : 0.0;
    char figures[128];
    std::snprintf(figures, sizeof figures, "measured %.0f %.0f %.0f ", bytes, ms, peak);
    writeProgress(figures + std::string(label));
    if (bytes > kMeasureBudgetBytes || peak > kMeasureTotalBytes || ms > kMeasureBudgetMs) {
        std::fprintf(stderr,
                     "SWEEP FAULT: %s took a block of %.0f bytes, held %.0f bytes at once and took %.0f ms (budget: "
                     "%.0f bytes a block, %.0f bytes held, %.0f ms)\n",
                     label, bytes, peak, ms, kMeasureBudgetBytes, kMeasureTotalBytes, kMeasureBudgetMs);
        std::fflush(stderr);
        _exit(70);
    }
    lua_pushnumber(L, bytes);
    lua_pushnumber(L, ms);
    lua_pushnumber(L, peak);
    return 3;
}

// qxsweep.phase(): "advance" or "render" while the host's frame runs (a
// callback can tell whether it fires inside the draw), "script" otherwise.
int luaPhase(lua_State* L)
{
    lua_pushstring(L, gPhase);
    return 1;
}

int luaFrameCount(lua_State* L)
{
    lua_pushnumber(L, static_cast<lua_Number>(gFrames));
    return 1;
}

// qxsweep.now(): milliseconds of the wall clock, for the figures.
int luaNow(lua_State* L)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    lua_pushnumber(L, static_cast<lua_Number>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    return 1;
}

// qxsweep.clock(): seconds of the steady clock, to the nanosecond, for the
// state-scale sweep's timings of single calls (its origin means nothing).
int luaClock(lua_State* L)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    lua_pushnumber(L, std::chrono::duration<double>(now).count());
    return 1;
}

Uint32 windowId()
{
    return SDL_GetWindowID(Win32Shim_GetSDLWindow(gApp->stage.getWindow()));
}

// qxsweep.pointer(x, y): where the cursor is (the offscreen driver has none:
// a movement would read the desktop's cursor back).
int luaPointer(lua_State* L)
{
    gApp->touchProcessor.cursorX = static_cast<int>(luaL_checknumber(L, 1));
    gApp->touchProcessor.cursorY = static_cast<int>(luaL_checknumber(L, 2));
    gApp->touchProcessor.cursorKnown = true;
    return 0;
}

// qxsweep.button(which, down): 1 left, 2 middle, 3 right.
int luaButton(lua_State* L)
{
    SDL_Event event = {};
    event.type = lua_toboolean(L, 2) ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = windowId();
    event.button.button = static_cast<Uint8>(luaL_checkinteger(L, 1));
    SDL_PushEvent(&event);
    return 0;
}

int luaWheel(lua_State* L)
{
    SDL_Event event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = windowId();
    event.wheel.y = static_cast<Sint32>(luaL_checkinteger(L, 1));
    SDL_PushEvent(&event);
    return 0;
}

// qxsweep.key(scancode, down) and qxsweep.text(utf8): the keyboard.
int luaKey(lua_State* L)
{
    SDL_Event event = {};
    event.type = lua_toboolean(L, 2) ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = windowId();
    event.key.keysym.scancode = static_cast<SDL_Scancode>(luaL_checkinteger(L, 1));
    SDL_PushEvent(&event);
    return 0;
}

int luaText(lua_State* L)
{
    pushText(gApp->stage.getWindow(), luaL_checkstring(L, 1));
    return 0;
}

// qxsweep.touchFreed(): frees an engine object and then reads it, a fault
// of the kind the sweeps look for. Only the harness's own test calls it, to
// show that a door with a fault is reported and the doors after it still run.
int luaTouchFreed(lua_State* L)
{
    QXObject* object = QXObject::createObj();
    delete object;
    // The read is volatile so the compiler keeps it.
    lua_pushinteger(L, *static_cast<volatile int*>(&object->refCount));
    return 1;
}

// qxsweep.fail(text): a fault a door saw itself (engine work that ran
// inside itself). Said on standard error as the runner reads it, then the
// process ends at once, as a sanitizer ends it: no destructor runs while
// the server thread may still be at work.
int luaFail(lua_State* L)
{
    std::fprintf(stderr, "SWEEP FAULT: %s\n", luaL_checkstring(L, 1));
    std::fflush(stderr);
    _exit(70);
}

// qxsweep.closed(): whether the stage was closed (its dispose ends the
// game): no frame runs any more.
int luaClosed(lua_State* L)
{
    lua_pushboolean(L, gApp->stage.closed);
    return 1;
}

// qxsweep.restart(reason): this process can walk no more doors (the stage
// was closed); the runner starts it again. Not a fault.
int luaRestart(lua_State* L)
{
    std::fprintf(stderr, "qxsweep: starting again: %s\n", luaL_checkstring(L, 1));
    std::fflush(stderr);
    _exit(kRestartStatus);
}

void installHost(lua_State* L, int argc, char** argv, int first)
{
    lua_newtable(L);
    const luaL_Reg functions[] = {
        {"mark", luaMark},
        {"phase", luaPhase},
        {"frameCount", luaFrameCount},
        {"now", luaNow},
        {"clock", luaClock},
        {"pointer", luaPointer},
        {"button", luaButton},
        {"wheel", luaWheel},
        {"key", luaKey},
        {"text", luaText},
        {"touchFreed", luaTouchFreed},
        {"fail", luaFail},
        {"closed", luaClosed},
        {"restart", luaRestart},
        {"measureStart", luaMeasureStart},
        {"measureEnd", luaMeasureEnd},
        {nullptr, nullptr},
    };
    for (const luaL_Reg* f = functions; f->name; ++f) {
        lua_pushcfunction(L, f->func);
        lua_setfield(L, -2, f->name);
    }
    lua_pushstring(L, QX_SWEEP_SOURCE_DIR "/tests/sweeps/lua");
    lua_setfield(L, -2, "luaDir");
    lua_pushstring(L, QX_SWEEP_API_FILE);
    lua_setfield(L, -2, "apiFile");
    lua_newtable(L);
    for (int i = first; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (!eq)
            fail("not key=value: ", argv[i]);
        lua_pushlstring(L, argv[i], static_cast<size_t>(eq - argv[i]));
        lua_pushstring(L, eq + 1);
        lua_settable(L, -3);
    }
    lua_setfield(L, -2, "args");
    lua_setglobal(L, "qxsweep");
}

// Resumes the driver: the frames it asks for, and the clock step of each;
// false once it has ended.
bool resumeDriver(lua_State* L, int& frames, int& ms)
{
    lua_getglobal(L, "qxsweep_resume");
    if (luaCallWithTraceback(L, 0, 2) != 0)
        fail("the driver failed: ", lua_tostring(L, -1));
    const bool more = lua_isnumber(L, -2);
    frames = more ? static_cast<int>(lua_tointeger(L, -2)) : 0;
    ms = lua_isnumber(L, -1) ? static_cast<int>(lua_tointeger(L, -1)) : 16;
    lua_pop(L, 2);
    frames = frames < 0 ? 0 : (frames > kMaxFramesPerYield ? kMaxFramesPerYield : frames);
    ms = ms < 0 ? 0 : (ms > kMaxClockStepMs ? kMaxClockStepMs : ms);
    return more;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string work, driver, progress;
    int first = 1;
    for (; first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0; first += 2) {
        const std::string option = argv[first];
        if (option == "--work")
            work = argv[first + 1];
        else if (option == "--driver")
            driver = argv[first + 1];
        else if (option == "--progress")
            progress = argv[first + 1];
        else
            fail("unknown option ", option);
    }
    if (work.empty() || driver.empty())
        fail("usage: qxsweep --work DIR --driver FILE [--progress FILE] [key=value ...]", "");
    driver = fs::absolute(driver).string();
    if (!progress.empty()) {
        gProgress = open(fs::absolute(progress).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (gProgress < 0)
            fail("cannot open ", progress);
    }
    fs::create_directories(work);
    copyFixtures(work);
    PeakLiveBytes::available();
    // Headless: the window and device on SDL's offscreen driver, no sound
    // device; the fixed clock. The caller's choice stands when it made one.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("QX_FRAME_MS", "16", 0);
    // The start script, config.ini and every relative file name are read
    // from the current folder.
    if (chdir(work.c_str()) != 0)
        fail("cannot enter ", work);

    int status = 0;
    {
        App app;
        gApp = &app;
        app.init();
        lua_State* L = app.luaState;
        if (!L)
            fail("no script state", "");
        // The start file arrives through the asset queue a few frames on.
        for (int i = 0; i < 500; ++i) {
            lua_getglobal(L, "QXSWEEP_MAIN_RAN");
            const bool ran = lua_toboolean(L, -1);
            lua_pop(L, 1);
            if (ran)
                break;
            runFrame(16);
        }
        // The window has the focus, so the input devices read what the
        // doors push.
        pushWindowEvent(app.stage.getWindow(), SDL_WINDOWEVENT_FOCUS_GAINED);
        runFrame(16);
        installHost(L, argc, argv, first);
        if (luaL_loadfile(L, driver.c_str()) != 0 || luaCallWithTraceback(L, 0, 0) != 0)
            fail("", lua_tostring(L, -1));
        int frames = 0, ms = 16;
        while (resumeDriver(L, frames, ms))
            for (int i = 0; i < frames && !app.stage.closed; ++i)
                runFrame(ms);
        lua_getglobal(L, "qxsweep_status");
        status = lua_isnumber(L, -1) ? static_cast<int>(lua_tointeger(L, -1)) : 0;
        lua_pop(L, 1);
        app.stopServer();
        gApp = nullptr;
    }
    if (gProgress >= 0)
        close(gProgress);
    return status;
}
