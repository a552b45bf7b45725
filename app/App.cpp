#include "app/App.h"

#include "render/QXRenderError.h"

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "app/EngineComposition.h"
#include "app/FrameCapture.h"
#include "core/QXConfigFile.h"
#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "core/QXKeyboardEvent.h"
#include "core/QXLifetime.h"
#include "core/QXMouseEvent.h"
#include "core/QXRandom.h"
#include "core/QXScheduler.h"
#include "core/QXUtils.h"
#include "core/ScriptCallGuard.h"
#include "core/ScriptNumber.h"
#include "dinput/DIKeys.h"
#include "platform/browser/BrowserPopup.h"
#include "platform/browser/SessionBusEnvironment.h"
#include "platform/win32/QXPlatform.h"
#include "platform/win32/Win32Platform.h"
#include "win32/WinBase.h"
#include "win32/WinNls.h"
#include "win32/WinUser.h"

namespace {

// os.exit([code]) of the client state, through App::exitProcess.
int scriptExit(lua_State* L)
{
    auto* app = static_cast<App*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int code = lua_isnoneornil(L, 1) ? EXIT_SUCCESS : ScriptNumber::toInteger<int>(luaL_checknumber(L, 1));
    app->exitProcess(code);
}

void replaceScriptExit(lua_State* L, App* app)
{
    if (!L)
        return;
    lua_getglobal(L, "os");
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, app);
        ScriptCallGuard::push<&scriptExit>(L, "exit", 1);
        lua_setfield(L, -2, "exit");
    }
    lua_pop(L, 1);
}

constexpr int kHomeKeyGuardMs = 500;
// The longest frame sleep the loop takes, whatever a script set.
constexpr int kMostFrameSleepMs = 1000;

}  // namespace

App::App() : switches(TestSwitches::fromEnvironment())
{
    registerEngineModules(modules);
    // A scene that finished loading names its programs here; they are
    // compiled a little each frame (warmPrograms).
    modules.provide(QXProgramWarmService{
        [this](QXProgramWarmService::Source source) { mProgramSources.push_back(std::move(source)); }});
    Win32Platform::shared().useModules(&modules);
    assets.useModules(modules);
    stage.useModules(modules);
}

App::~App()
{
    stopServer();
    Win32Platform::shared().useModules(nullptr);
}

std::vector<std::string> App::cleanArguments(int argc, char** argv)
{
    std::vector<std::string> kept;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        std::string arg = QXUtils::replaceString(argv[i], "\"", "");
        if (!arg.empty())
            kept.push_back(arg);
    }
    return kept;
}

void App::init()
{
    if (switches.frameMs > 0)
        static_cast<Win32Platform*>(QXPlatform::instance)->useFixedClock();
    // One sequence for the engine's draws and the scripts' math.random,
    // the engine's own so that it is the same on every platform; the C
    // library's is seeded too for the libraries that draw from it.
    const DWORD now = timeGetTime();
    QXRandom::seed(now);
    std::srand(now);
    // Sockets need no start-up call here (WinSock's WSAStartup has no
    // counterpart on this platform).
    // Before the window: SDL's video start asks for the session bus, and
    // where none can be reached the bus library would fork a process to
    // try to launch one, on every start. Settled, the address is refused at
    // once. No other thread runs yet to read the environment this changes.
    SessionBusEnvironment::settleWhereUnreachable();
    // After the environment is settled: the driver's start reads it.
    driverPreload.start(GLDriverPreload::driverPath());
    stage.createWindow();
    stage.init();
    stage.addEventListener(QXEvent::ENTER_FRAME, QXFunction::fromMethod(this, &App::onEnterFrame));
    // COM has no counterpart here; the pop-up sits over the main window and
    // runs GTK from the stage's frames.
    BrowserPopup::instance().registerBrowserWindowClass(stage.moduleInstance);
    BrowserPopup::instance().attach(stage.getWindow(), &stage);
    context.createDevice(&stage);
    driverPreload.finish();
    // Start-up has no frame to stall yet: every program the last run drew
    // with is compiled now, not in the frame that first needs it.
    programWarmup.loadList(programListPath);
    programWarmup.warm(0.0);
    if (switches.screenshotFrame > 0)
        stage.beforePresent = [this] { captureFrame(); };
    touchProcessor.init(&stage);
    touchProcessor.addEventListener(QXKeyboardEvent::KEY_DOWN, QXFunction::fromMethod(this, &App::onKeyDown));
    for (int type = QXMouseEvent::CLICK; type <= QXMouseEvent::MIDDLE_UP; ++type)
        touchProcessor.addEventListener(type, QXFunction::fromMethod(this, &App::onMouse));
    // A failing sound set-up leaves the program silent and goes on.
    soundManager.init(&stage);
    if (QXPlatform::instance)
        QXPlatform::instance->setImeEnabled(false);
    char directory[MAX_PATH];
    if (GetCurrentDirectoryA(sizeof directory, directory) > 0)
        resourceCache.init(std::string(directory) + "/data/");
    startScript();
}

QXConfigFile* App::readConfig(const char* path)
{
    QXConfigFile* config = QXPlatform::instance ? QXPlatform::instance->loadConfig(path) : nullptr;
    if (!config)
        config = new QXConfigFile();
    if (!config->hasItem("default")) {
        config->addItem("default");
        if (QXPlatform::instance)
            QXPlatform::instance->saveConfig(path, config);
    }
    return config;
}

void App::startScript()
{
    std::unique_ptr<QXConfigFile> config(readConfig("config.ini"));
    scriptStartup.start(args, *config, &assets, [this](bool arrived) {
        // Without the start file neither the start script nor the server runs.
        if (arrived)
            startServer();
    });
    luaState = scriptStartup.state();
    replaceScriptExit(luaState, this);
    startFile = scriptStartup.startPath().startFile;
    mainScript = scriptStartup.startPath().mainScript;
}

void App::startServer()
{
    std::string folder = scriptStartup.startPath().serverArguments()[1];
    folder.erase(folder.size() - std::string("server/Server.lua").size());
    ServerOptions options = serverOptions();
    server.start(folder, std::move(options));
}

ServerOptions App::serverOptions()
{
    ServerOptions options;
    options.scriptPackages = modules.serverScriptPackages();
    options.ansiCodePage = codePageName(GetACP());
    return options;
}

std::string App::codePageName(UINT codePage)
{
    // The names iconv knows them by; UTF-8 is the console's own, so no
    // conversion.
    if (codePage == CP_UTF8)
        return "UTF-8";
    if (codePage == 936)
        return "GBK";
    return "CP" + std::to_string(codePage);
}

void App::exitProcess(int code)
{
    if (!stopServer())
        std::fprintf(stderr, "server: no answer to the stop request within %lld ms; exiting without saving\n",
                     static_cast<long long>(serverAnswerTimeout.count()));
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

bool App::stopServer()
{
    const ServerThread::StopResult result = server.stopAndWait({serverAnswerTimeout, serverSaveCap});
    if (result == ServerThread::StopResult::INTERRUPTED) {
        std::fprintf(stderr,
                     "server: its script still ran %lld s after the stop request; it was cut off there and what "
                     "it had not saved by then is lost\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(serverSaveCap).count()));
        std::fflush(stderr);
    }
    return result != ServerThread::StopResult::STUCK;
}

void App::pollServer()
{
    if (!server.isFinished())
        return;
    if (restartPending) {
        // The stop an unanswered restart left pending has now been saved.
        restartPending = false;
        restart();
        return;
    }
    switch (server.exitAction()) {
    case Server::Exit::QUIT:
        endedByServer = true;
        break;
    case Server::Exit::RESTART:
        restart();
        break;
    default:
        break;
    }
}

void App::restart()
{
    // Before the start file has been handled nothing has run yet that a new
    // process would bring back: the key does nothing.
    if (server.state() == WorkerThread::CREATED || restartPending)
        return;
    if (!stopServer()) {
        // A new process would open the database this one has not saved yet.
        std::fprintf(stderr, "restart: the server does not answer yet; restarting once it has saved\n");
        restartPending = true;
        return;
    }
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        std::fprintf(stderr, "restart: cannot find the program's own path\n");
        return;
    }
    relaunch(path);
}

bool App::relaunch(const char* path)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path));
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, path, nullptr, nullptr, argv.data(), environ) != 0) {
        // Without a new process the game goes on in this one.
        std::fprintf(stderr, "restart: cannot start %s\n", path);
        return false;
    }
    endedByServer = true;
    return true;
}

void App::onEnterFrame(void* event)
{
    if (stage.shieldKey)
        return;
    QXScheduler* scheduler = QXScheduler::instance();
    const double running = scheduler ? scheduler->runningTime : 0.0;
    if (running < static_cast<double>(homeKeyTime) || !(GetAsyncKeyState(VK_HOME) & 0x8000))
        return;
    stage.setVisible(!stage.visible);
    homeKeyTime = ScriptNumber::toInteger<int64_t>(running + kHomeKeyGuardMs);
}

void App::onMouse(void* event)
{
    // A copy of its own: the stage's listeners see the stage as target and
    // a stop on it does not reach the input processor's later listeners.
    QXMouseEvent relayed = *static_cast<QXMouseEvent*>(event);
    relayed.init(&stage, relayed.type);
    stage.dispatch(&relayed);
}

void App::onKeyDown(void* event)
{
    if (stage.shieldKey)
        return;
    const int key = static_cast<QXKeyboardEvent*>(event)->keyCode;
    if (key == DIK_F11)
        stage.setFullScreen(!stage.fullScreen);
    else if (key == DIK_F5)
        // Waits for the server's save before the new process starts, so two
        // processes never write db/ at once.
        restart();
}

void App::run()
{
    while (!stage.closed) {
        const bool idle =
            stage.frameSleep >= 0 && (!stage.visible || stage.width == 0.0f || stage.height == 0.0f || !stage.active);
        // The frame presented last may still be being drawn: it goes on
        // screen before a sleep, not after it.
        if (idle || stage.frameSleep > 0)
            context.showPresentedFrame();
        if (idle)
            Sleep(30);
        // At most a second a frame: a script's huge sleep would otherwise
        // leave a window that cannot even be closed.
        if (stage.frameSleep > 0)
            Sleep(static_cast<DWORD>(std::min(stage.frameSleep, kMostFrameSleepMs)));
        frameGuard.run(frames + 1, [this] {
            stage.pumpMessages();
            if (switches.frameMs > 0)
                static_cast<Win32Platform*>(QXPlatform::instance)->advanceFixedClock(switches.frameMs);
            stage.advance();
            warmPrograms();
            drawFrame();
        });
        // What scripts deleted inside the draw's callbacks goes now that no
        // engine call is on the stack (and after a frame cut short too).
        QXLifetime::flush();
        ++frames;
        afterFrame();
        pollServer();
        if (endedByServer)
            break;
        if (switches.exitAfterFrames > 0 && frames >= switches.exitAfterFrames)
            break;
    }
    QXProgramWarmup::saveList(programListPath);
}

void App::warmPrograms()
{
    std::vector<int> ids;
    for (std::size_t i = 0; i < mProgramSources.size();) {
        ids.clear();
        const bool done = mProgramSources[i](ids);
        for (int id : ids)
            programWarmup.want(id);
        if (done)
            mProgramSources.erase(mProgramSources.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    if (programWarmup.pending() > 0)
        programWarmup.warm(programWarmBudgetMs);
}

void App::drawFrame()
{
    // The window's close request destroys the window and its drawable: the
    // frame it arrived in still advances, but has nowhere to be drawn (its
    // buffer locks would fail).
    if (stage.closed)
        return;
    // A device call failing mid-frame (a lost buffer lock, a texture the
    // driver refuses) costs that frame, not the game. Each new failure is
    // reported once; the same one every frame is not repeated.
    try {
        stage.renderFrame();
    } catch (const QXRenderError& error) {
        if (mLastRenderError != error.what()) {
            mLastRenderError = error.what();
            std::fprintf(stderr, "frame %d not drawn: %s\n", frames + 1, error.what());
            std::fflush(stderr);
        }
    }
}

void App::captureFrame()
{
    // Runs inside the frame being drawn, which run() has not counted yet.
    if (frames + 1 != switches.screenshotFrame)
        return;
    mFrameCaptured = true;
    std::string error;
    if (FrameCapture::writeBackBuffer(context, switches.screenshotPath, error))
        std::printf("QX_SCREENSHOT: frame %d written to %s\n", switches.screenshotFrame,
                    switches.screenshotPath.c_str());
    else
        std::printf("QX_SCREENSHOT: frame %d not written to %s: %s\n", switches.screenshotFrame,
                    switches.screenshotPath.c_str(), error.c_str());
}

void App::afterFrame()
{
    if (switches.screenshotFrame > 0 && frames == switches.screenshotFrame && !mFrameCaptured)
        std::printf("QX_SCREENSHOT: frame %d was not drawn (hidden or empty window), nothing written to %s\n", frames,
                    switches.screenshotPath.c_str());
}
