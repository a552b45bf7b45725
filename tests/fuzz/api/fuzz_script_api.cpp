// The whole script API under fuzzed scripts. One application is made as
// main() makes it (the composition root, the window's stage drawn through
// the device on SDL's offscreen driver, the asset queue, sound, the start
// script), in a work folder holding a few small files. Each input is handed
// to driver.lua, which decodes it into constructions, calls, variable reads
// and writes on objects of every registered class, deletes and disposes,
// listeners and scheduled calls that delete objects, and frames in between.
// Script errors are expected and caught; only a sanitizer report, a crash or
// a hang is a failure. An input that starts with the byte 0xA7 is read in
// the driver's second form, which also hands values to
// tolua.takeownership, calls classes' collector entries directly, calls
// the freeing functions on purpose and from callbacks, names the argument
// class of its QXFunctions and builds deep trees (corpus/form2_*); any
// other input is read as before, so the kept crash inputs replay as found.
//
// The driver learns the classes from the class tables the areas register
// (the same records the API reference is made from) and their members from
// the live tables, so a new class or member is fuzzed without a change here.
// QX_API_FUZZ_COVERAGE=1 prints at exit the classes and members the inputs
// reached, out of all there are.
#include "FuzzCheck.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <lua.hpp>

#include "app/App.h"
#include "bindings/LuaProtectedCall.h"
#include "bindings/ScriptClassOrder.h"
#include "bindings/ScriptClasses.h"
#include "bindings/core/CoreClassTables.h"
#include "bindings/display/DisplayClassTables.h"
#include "bindings/model/ModelClassTables.h"
#include "bindings/particles/ParticlesClassTables.h"
#include "bindings/platform/PlatformClassTables.h"
#include "bindings/render/RenderClassTables.h"
#include "bindings/ui/UIClassTables.h"
#include "bindings/world/WorldClassTables.h"
#include "platform/win32/QXPlatform.h"
#include "platform/win32/Win32Platform.h"
#include "render/QXRenderError.h"

namespace fs = std::filesystem;

namespace {

// Per input: frames and the longest step of the clock a frame may take.
constexpr int kMaxFramesPerCall = 8;
constexpr int kMaxClockStepMs = 5000;

App* gApp = nullptr;

// Files the scripts can load, from the repository's own fixtures: where
// each comes from (under the source folder) and its name in the work folder.
const std::pair<const char*, const char*> kFixtures[] = {
    {"samples/images/ball.png", "data/ball.png"},
    {"samples/images/coin_0.png", "data/coin_0.png"},
    {"samples/sounds/chime.mp3", "data/chime.mp3"},
    {"samples/effects/swing.effect", "data/swing.effect"},
    {"samples/scenes/weathers.xml", "data/weathers.xml"},
    {"tests/fuzz/corpus/fuzz_particle_file/every_kind.particle", "data/every_kind.particle"},
    {"tests/fuzz/corpus/fuzz_effect_file/hit.effect", "data/hit.effect"},
    {"tests/fuzz/corpus/fuzz_layout/widgets.xml", "data/widgets.xml"},
    {"tests/fuzz/corpus/fuzz_layout/richtext.xml", "data/richtext.xml"},
    {"tests/fuzz/corpus/fuzz_story_file/full.story", "data/full.story"},
    {"tests/fuzz/corpus/fuzz_config/game.cfg", "data/game.cfg"},
    {"tests/fuzz/corpus/fuzz_xml/scene.xml", "data/scene.xml"},
    {"tests/fuzz/world/corpus/empty_grid.map", "data/empty_grid.map"},
    {"tests/fuzz/api/driver.lua", "driver.lua"},
    {"tests/fuzz/api/main.lua", "scripts/main.lua"},
    {"tests/fuzz/api/Server.lua", "scripts/server/Server.lua"},
};

void copyFixtures(const fs::path& work)
{
    const fs::path source(QX_API_FUZZ_SOURCE_DIR);
    for (const auto& [from, to] : kFixtures) {
        const fs::path target = work / to;
        fs::create_directories(target.parent_path());
        std::error_code ec;
        fs::copy_file(source / from, target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "fuzz_script_api: cannot copy %s: %s\n", from, ec.message().c_str());
            std::abort();
        }
    }
    std::FILE* config = std::fopen((work / "config.ini").c_str(), "w");
    FUZZ_CHECK(config != nullptr);
    std::fputs("[default]\n", config);
    std::fclose(config);
}

// One frame as the application's loop runs it, on the fixed clock.
void runFrame(int ms)
{
    static_cast<Win32Platform*>(QXPlatform::instance)->advanceFixedClock(ms);
    gApp->stage.pumpMessages();
    gApp->stage.advance();
    if (gApp->stage.closed)
        return;
    try {
        gApp->stage.renderFrame();
    } catch (const QXRenderError&) {
        // A frame the device refuses costs that frame, as in the application.
    }
}

// qxfuzz.frames(count, ms): count frames (at most kMaxFramesPerCall) of ms
// each on the fixed clock.
int luaFrames(lua_State* L)
{
    int count = static_cast<int>(luaL_optinteger(L, 1, 1));
    int ms = static_cast<int>(luaL_optinteger(L, 2, 16));
    count = count < 0 ? 0 : (count > kMaxFramesPerCall ? kMaxFramesPerCall : count);
    ms = ms < 0 ? 0 : (ms > kMaxClockStepMs ? kMaxClockStepMs : ms);
    for (int i = 0; i < count; ++i)
        runFrame(ms);
    return 0;
}

// qxfuzz.classes: one record per registered class, in the class order:
// {name, outer, base, constants = {name = value}}.
void pushClasses(lua_State* L)
{
    const ScriptClassGroup groups[] = {coreClassTables(),     renderClassTables(), displayClassTables(),
                                       platformClassTables(), modelClassTables(),  particlesClassTables(),
                                       worldClassTables(),    uiClassTables()};
    lua_newtable(L);
    int index = 0;
    for (const char* typeName : scriptClassOrder()) {
        for (const ScriptClassGroup& group : groups) {
            const ScriptClass* cls = group.find(typeName);
            if (!cls)
                continue;
            lua_newtable(L);
            lua_pushstring(L, cls->scriptName);
            lua_setfield(L, -2, "name");
            lua_pushstring(L, cls->outerName);
            lua_setfield(L, -2, "outer");
            lua_pushstring(L, cls->baseName);
            lua_setfield(L, -2, "base");
            lua_newtable(L);
            for (const ScriptConstant& constant : cls->constants) {
                lua_pushnumber(L, constant.value);
                lua_setfield(L, -2, constant.name);
            }
            lua_setfield(L, -2, "constants");
            lua_rawseti(L, -2, ++index);
        }
    }
}

void callDriver(const char* function, const char* data, size_t size, bool withData)
{
    lua_State* L = gApp->luaState;
    lua_getglobal(L, function);
    int args = 0;
    if (withData) {
        lua_pushlstring(L, data, size);
        args = 1;
    }
    if (luaCallWithTraceback(L, args, 0) != 0) {
        // The driver catches every script error itself; one escaping means
        // the driver is broken, which must not pass unnoticed.
        std::fprintf(stderr, "fuzz_script_api: driver failed: %s\n", lua_tostring(L, -1));
        std::abort();
    }
}

// The application lives while inputs run and goes as main() ends it,
// before the statics: its server thread and device go first. Exit handlers
// run in reverse order of registration and the engine's function-local
// statics register theirs when first used, so this one is registered again
// after every input (it runs once).
void atExit()
{
    if (!gApp)
        return;
    if (std::getenv("QX_API_FUZZ_COVERAGE"))
        callDriver("qxfuzz_report", nullptr, 0, false);
    gApp->stopServer();
    delete gApp;
    gApp = nullptr;
}

void start()
{
    // Headless: the window and device on SDL's offscreen driver, no sound
    // device. The caller's choice stands when it made one.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("QX_FRAME_MS", "16", 0);
    char pattern[] = "/tmp/qx_fuzz_script_api.XXXXXX";
    const char* folder = mkdtemp(pattern);
    FUZZ_CHECK(folder != nullptr);
    copyFixtures(folder);
    // The start script, config.ini and every relative file name are read
    // from the current folder. The fuzzer's own paths are absolute.
    FUZZ_CHECK(chdir(folder) == 0);

    gApp = new App();
    gApp->init();
    // The start file arrives through the asset queue a few frames on.
    lua_State* L = gApp->luaState;
    FUZZ_CHECK(L != nullptr);
    for (int i = 0; i < 500; ++i) {
        lua_getglobal(L, "QXFUZZ_MAIN_RAN");
        const bool ran = lua_toboolean(L, -1);
        lua_pop(L, 1);
        if (ran)
            break;
        runFrame(16);
    }
    lua_newtable(L);
    lua_pushcfunction(L, luaFrames);
    lua_setfield(L, -2, "frames");
    pushClasses(L);
    lua_setfield(L, -2, "classes");
    lua_setglobal(L, "qxfuzz");
    if (luaL_loadfile(L, "driver.lua") != 0 || luaCallWithTraceback(L, 0, 0) != 0) {
        std::fprintf(stderr, "fuzz_script_api: driver.lua: %s\n", lua_tostring(L, -1));
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gApp)
        start();
    if (size > kFuzzMaxInput)
        return 0;
    callDriver("qxfuzz_run", reinterpret_cast<const char*>(data), size, true);
    std::atexit(atExit);
    return 0;
}
