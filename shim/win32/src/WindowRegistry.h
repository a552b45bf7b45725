// The window manager's own state: registered classes, live window handles and
// the posted-message queue. Private to shim/win32; main thread only.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>

#include "HwndRecord.h"

struct SDL_Window;

class WindowRegistry {
public:
    static WindowRegistry& instance();

    // Starts SDL's video subsystem once; false when it cannot start.
    bool ensureVideo();

    std::map<std::string, WNDCLASSEXA> classes;
    std::deque<MSG> posted;
    HWND activeWindow = nullptr;

    void add(HWND hwnd) { mWindows.insert(hwnd); }
    void remove(HWND hwnd) { mWindows.erase(hwnd); }
    // Every call validates its handle here first, so a stale handle fails
    // cleanly instead of reaching freed memory.
    bool isLive(HWND hwnd) const { return hwnd && mWindows.count(hwnd) != 0; }
    bool isOwnWindow(HWND hwnd) const { return isLive(hwnd) && !hwnd->wrapped; }
    HWND fromSDL(unsigned int windowId) const;
    const std::set<HWND>& all() const { return mWindows; }

private:
    std::set<HWND> mWindows;
    bool mVideoStarted = false;
};
