// A hidden SDL window with an OpenGL surface, wrapped as a window of the
// Win32 stand-in: what a device needs to draw with no desktop to show on.
// Close it before the process ends rather than from a static destructor,
// which could run after the stand-in's own state is gone. Header-only, so
// benchmarks use it as well as tests.
#pragma once

#include <SDL.h>

#include <string>

#include "win32/SdlWindowBridge.h"

class OffscreenWindow {
public:
    OffscreenWindow() = default;
    OffscreenWindow(const OffscreenWindow&) = delete;
    OffscreenWindow& operator=(const OffscreenWindow&) = delete;
    ~OffscreenWindow() { close(); }

    // Starts SDL's video and opens the window; false with SDL's reason in
    // getError() when either fails.
    bool open(const char* title, int width, int height)
    {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            mError = SDL_GetError();
            return false;
        }
        mWindow = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!mWindow) {
            mError = SDL_GetError();
            SDL_Quit();
            return false;
        }
        mHandle = Win32Shim_WrapSDLWindow(mWindow);
        return true;
    }

    // Gives the handle back, destroys the window and ends SDL.
    void close()
    {
        if (!mWindow)
            return;
        Win32Shim_ReleaseWrappedWindow(mHandle);
        SDL_DestroyWindow(mWindow);
        SDL_Quit();
        mWindow = nullptr;
        mHandle = nullptr;
    }

    SDL_Window* getWindow() const { return mWindow; }
    HWND getHandle() const { return mHandle; }
    const std::string& getError() const { return mError; }

private:
    SDL_Window* mWindow = nullptr;
    HWND mHandle = nullptr;
    std::string mError;
};
