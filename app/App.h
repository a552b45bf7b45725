#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/ClientScriptStartup.h"
#include "app/FrameGuard.h"
#include "app/GLDriverPreload.h"
#include "app/TestSwitches.h"
#include "assets/QXAssets.h"
#include "assets/Win32ResourceCache.h"
#include "core/EngineModules.h"
#include "core/QXObject.h"
#include "platform/input/Win32TouchProcessor.h"
#include "platform/sound/Win32SoundManager.h"
#include "platform/window/Win32Stage.h"
#include "render/QXProgramWarmup.h"
#include "render/d3d9/DirectX9Context.h"
#include "server/core/ServerThread.h"
#include "win32/WinTypes.h"
#include "world/QXProgramWarmService.h"

class QXConfigFile;
class QXEvent;
struct lua_State;

// The application: owns the window's stage and the devices, runs start-up
// and the frame loop. Lives on main's stack.
class App : public QXObject {
public:
    App();
    // Closes the script state and the server thread's handle, then the
    // members go in reverse order.
    ~App() override;

    // Start-up, in order. Window and device failures throw std::runtime_error.
    void init();
    // The frame loop; returns when the stage is closed (or after the frame
    // count of QX_EXIT_AFTER_FRAMES).
    void run();

    // Reads config.ini; when it has no section "default", adds one and writes
    // the file back. The caller owns the result.
    static QXConfigFile* readConfig(const char* path = "config.ini");

    // Keeps the arguments after the program path with every double quote
    // removed, dropping those left empty.
    static std::vector<std::string> cleanArguments(int argc, char** argv);

    // ENTER_FRAME listener: the HOME key shows or hides the window.
    void onEnterFrame(void* event);
    // KEY_DOWN listener: F11 switches full screen, F5 restarts.
    void onKeyDown(void* event);
    // Hands a mouse event of the input processor on to the stage, where the
    // widgets' routing listens for it.
    void onMouse(void* event);

    // Asks the embedded server to stop and waits until it has saved; false
    // when a running server shows no progress for serverAnswerTimeout (its
    // script is stuck, in its save or elsewhere): the process's end never
    // waits on a script caught in a loop. A save that keeps writing is
    // waited for up to serverSaveCap, after which its script is interrupted
    // (with a line) and the server ends with what it saved.
    bool stopServer();
    std::chrono::milliseconds serverAnswerTimeout{1000};
    std::chrono::milliseconds serverSaveCap{ServerThread::kDefaultSaveCap};
    // A script's os.exit: the server stops (and saves) as at the window's
    // close, then the process ends with code at once. The statics'
    // destructors do not run: the link, log and download threads may still
    // be inside what they would tear down.
    [[noreturn]] void exitProcess(int code);
    // Stops the server, starts this program again with the same arguments and
    // ends the frame loop; when no new process starts, the loop goes on.
    // Nothing happens while the server has never been started. A server
    // that does not answer keeps its stop request: the restart then happens
    // once it has saved and ended (restartPending), never before, so two
    // processes never write db/ at once and the game never goes on without
    // its server.
    void restart();
    bool restartPending = false;
    // Starts the program at path with the same arguments; true (and the loop
    // ends) once it runs.
    bool relaunch(const char* path);
    // What the embedded server starts with: the libraries' script packages
    // and, for _convert and its console texts, the engine's ANSI code page.
    ServerOptions serverOptions();
    // The iconv name of a Windows code page.
    static std::string codePageName(UINT codePage);
    // True once the loop ended because the server asked the process to quit
    // or restart, so main can tell.
    bool endedByServer = false;

    std::vector<std::string> args;
    // First, so that it outlives everything that found a service in it.
    EngineModules modules;
    // Loads the GL driver while the window opens; done once the device is
    // made.
    GLDriverPreload driverPreload;
    Win32Stage stage;
    DirectX9Context context;
    Win32TouchProcessor touchProcessor;
    Win32ResourceCache resourceCache;
    QXAssets assets;
    // After the asset queue: its sounds withdraw their pending loads as they go.
    Win32SoundManager soundManager;
    // After the stage and the asset queue: the script state closes first, while
    // the objects its scripts hold still exist.
    ClientScriptStartup scriptStartup{modules};
    lua_State* luaState = nullptr;
    int64_t homeKeyTime = 0;
    std::string startFile;
    std::string mainScript = "scripts/main.lua";
    // Started once the start script has run; declared last so it is stopped
    // (its data saved) before anything else goes.
    ServerThread server;

    TestSwitches switches;
    // The programs the previous run used, compiled before the first frame;
    // the list is written again when the loop ends.
    QXProgramWarmup programWarmup;
    std::string programListPath = "programs.list";
    // What the warm-up may take of each frame while a loaded scene's
    // programs are pending, so that a big scene does not stall one frame.
    double programWarmBudgetMs = 4.0;
    // Frames completed by run().
    int frames = 0;
    // Gives up the rest of a frame whose engine work ran out of memory.
    FrameGuard frameGuard;

private:
    void startScript();
    // Draws the stage; a render failure is reported, not fatal.
    void drawFrame();
    // Takes what the loaded scenes' sources name, then compiles pending
    // programs within programWarmBudgetMs; nothing when none are pending.
    void warmPrograms();
    void captureFrame();
    void afterFrame();
    void startServer();
    void pollServer();

    // Sources of loaded scenes' programs, polled each frame until done.
    std::vector<QXProgramWarmService::Source> mProgramSources;
    bool mFrameCaptured = false;
    std::string mLastRenderError;
};
