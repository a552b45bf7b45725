#include "platform/browser/BrowserPopup.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "core/QXModuleFile.h"
#include "display/QXStage.h"
#include "platform/browser/SessionBusEnvironment.h"
#include "platform/win32/QXPlatform.h"
#include "win32/SdlWindowBridge.h"
#include "win32/WinUser.h"

namespace {

// GTK work done per frame at most, so a busy page cannot stall the game.
constexpr int kPumpSteps = 64;

// An absolute path with "." and ".." and doubled slashes taken out, without
// asking the file system (the page may not exist yet, and links stay).
std::string absolutePath(const std::string& path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char directory[PATH_MAX];
        full = std::string(getcwd(directory, sizeof directory) ? directory : "/") + "/" + full;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= full.size()) {
        std::size_t end = full.find('/', start);
        if (end == std::string::npos)
            end = full.size();
        std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

// A file URI's path: bytes outside the URI's plain characters are escaped.
std::string escapePath(const std::string& path)
{
    static const char* kPlain = "-_.!~*'()/&=:@+$,";
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            (c != 0 && std::strchr(kPlain, c))) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> BrowserPopupLoader::defaultPaths()
{
#ifdef QX_BROWSER_POPUP_MODULE
    return QXModuleFile::searchPaths(kFileName, QX_BROWSER_POPUP_MODULE);
#else
    return QXModuleFile::searchPaths(kFileName, nullptr);
#endif
}

const QXBrowserPopupApi* BrowserPopupLoader::api()
{
    if (mTried)
        return mApi;
    mTried = true;
    std::string why;
    QXModuleFile::findEntry(
        mPaths, kQXBrowserPopupEntryName,
        [this](void* entry) {
            const QXBrowserPopupApi* offered = reinterpret_cast<QXBrowserPopupEntry>(entry)();
            if (!offered || offered->version != kQXBrowserPopupApiVersion || !offered->start || !offered->open ||
                !offered->close || !offered->pump)
                return false;
            mApi = offered;
            return true;
        },
        "not a pop-up module of this build", why);
    if (!mApi)
        std::fprintf(stderr, "warning: the browser pop-up is unavailable (%s)\n", why.c_str());
    return mApi;
}

BrowserPopup::BrowserPopup() : mLoader(BrowserPopupLoader::defaultPaths())
{
    mHost.context = this;
    mHost.closed = &BrowserPopup::closed;
    mHost.titleChanged = &BrowserPopup::titleChanged;
}

BrowserPopup& BrowserPopup::instance()
{
    static BrowserPopup popup;
    return popup;
}

void BrowserPopup::registerBrowserWindowClass(HINSTANCE module)
{
    mModule = module;
    // Now, not when GTK starts: the engine's other threads do not run yet,
    // and they read the environment this may change.
    SessionBusEnvironment::settleWhereUnreachable();
}

void BrowserPopup::attach(HWND mainWindow, QXStage* stage)
{
    mMainWindow = mainWindow;
    QXStage* previous = mStage.get();
    if (previous && mListening)
        previous->removeEventListener(QXEvent::ENTER_FRAME, QXFunction::fromFunction(&BrowserPopup::pumpFrame));
    mStage = stage;
    mListening = stage != nullptr;
    if (stage)
        stage->addEventListener(QXEvent::ENTER_FRAME, QXFunction::fromFunction(&BrowserPopup::pumpFrame));
}

bool BrowserPopup::startGtk()
{
    if (mGtkTried)
        return mGtkReady;
    mGtkTried = true;
    // The pop-up sits over the main window's X11 window; other video drivers
    // (offscreen, Wayland) have none to sit over, and do not load the module.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return false;
    mApi = mLoader.api();
    mGtkReady = mApi && mApi->start() != 0;
    return mGtkReady;
}

std::string BrowserPopup::toUri(const std::string& url)
{
    if (url.find("://") != std::string::npos || url.compare(0, 6, "about:") == 0 || url.compare(0, 5, "data:") == 0)
        return url;
    return "file://" + escapePath(absolutePath(url));
}

int BrowserPopup::openBrowserWindow(const char* url)
{
    if (!url || !startGtk())
        return 0;
    RECT main;
    if (!IsWindow(mMainWindow) || !GetWindowRect(mMainWindow, &main))
        return 0;
    close();
    // The URL comes in the ANSI code page; WebKit reads UTF-8.
    mUrl = toUri(QXPlatform::instance ? QXPlatform::instance->convert(url, false) : url);
    mTitle.clear();

    unsigned long owner = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* sdlWindow = Win32Shim_GetSDLWindow(mMainWindow);
    if (sdlWindow && SDL_GetWindowWMInfo(sdlWindow, &info) && info.subsystem == SDL_SYSWM_X11)
        owner = static_cast<unsigned long>(info.info.x11.window);
    if (!mApi->open(mUrl.c_str(), main.left + kInset, main.top + kInset,
                    std::max<int>(main.right - main.left - 2 * kInset, 1),
                    std::max<int>(main.bottom - main.top - 2 * kInset, 1), owner, &mHost))
        return 0;
    mOpen = true;
    // The main window is disabled only once the pop-up exists.
    EnableWindow(mMainWindow, FALSE);
    pump();
    return 1;
}

void BrowserPopup::close()
{
    if (mOpen && mApi)
        mApi->close();
}

void BrowserPopup::onDestroyed()
{
    mOpen = false;
    if (IsWindow(mMainWindow)) {
        EnableWindow(mMainWindow, TRUE);
        SetForegroundWindow(mMainWindow);
    }
}

void BrowserPopup::pump()
{
    if (mGtkReady)
        mApi->pump(kPumpSteps);
}

void BrowserPopup::closed(void* self)
{
    static_cast<BrowserPopup*>(self)->onDestroyed();
}

void BrowserPopup::titleChanged(void* self, const char* title)
{
    static_cast<BrowserPopup*>(self)->mTitle = title;
}

void BrowserPopup::pumpFrame(void* event)
{
    instance().pump();
}
