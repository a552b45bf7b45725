#pragma once

#include <chrono>
#include <map>
#include <string>

#include "display/QXStage.h"
#include "platform/sound/QXSoundWindow.h"
#include "render/QXRenderWindow.h"
#include "win32/WinUser.h"

// The stage as the program's one top-level window: creates the window,
// turns its messages into stage events and carries out the window
// operations. x and y are the window's outer top-left corner in screen
// pixels, width and height its client size, visible its visibility.
class Win32Stage : public QXStage, public QXRenderWindow, public QXSoundWindow {
public:
    static constexpr const char* kWindowClass = "WndClass";
    // Bounds of what setSize and setPosition take from scripts.
    static constexpr int kMaxSide = 8192;
    static constexpr int kMaxCoordinate = 32767;

    // Never queued for disposal: the application owns the stage.
    Win32Stage();
    // Destroys the window if it is still open, then the cursors.
    ~Win32Stage() override;

    // 800 x 600 client area, centred. Throws std::runtime_error with
    // "GetModuleHandle Failed", "RegisterClass Failed" or "CreateWindow Failed".
    void createWindow();
    static LRESULT CALLBACK stageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The main thread's processor time a frame's pump may take before it
    // starts no further message.
    static constexpr std::chrono::milliseconds kPumpBudget{8};
    // Dispatches the window messages of the thread that were queued when it
    // began, and starts none once it has taken kPumpBudget; the rest wait,
    // in order, for the next pump.
    void pumpMessages();
    // Closes the window and ends the frame loop; the tree is left alone.
    void dispose() override;

    void getCursorPosition(QXPoint* out) override;
    void lockCursor(QXRectangle* rect) override;
    void showCursor(bool show) override;
    void setCursor(const char* file) override;
    void setPosition(int px, int py) override;
    void setSize(int w, int h) override;
    void setFullScreen(bool on) override;
    void setVisible(bool value) override;
    void setTitle(const char* text) override;
    void setInputPosition(int px, int py) override;

    // The stage's size is the window's: the display object's own size
    // setters resize the window through setSize and its bounds, keeping the
    // other side as it is. Storing the number alone would size the back
    // buffer at the next reset with whatever a script wrote.
    void setWidth(float value) override;
    void setHeight(float value) override;

    // What the device draws into. Its back buffer takes the stage's size,
    // which only the window's own changes and setSize write (both the
    // client size the window has, the latter read back after the move), and
    // which the RESIZE that resets the device carries before the window has
    // moved; bounded by kMaxSide again, and 0 for a size that is not a
    // number, whatever the engine's own code stored.
    QXEventDispatcher* getRenderDispatcher() override { return this; }
    HWND getRenderWindowHandle() override { return window; }
    float getRenderWidth() override;
    float getRenderHeight() override;
    bool isRenderVisible() override { return visible; }

    // What the sound manager listens to and asks.
    QXEventDispatcher* getSoundDispatcher() override { return this; }
    HWND getSoundWindowHandle() override { return window; }
    bool isSoundShown() override { return active && visible && width > 0.0f && height > 0.0f; }

    HWND getWindow() const { return window; }
    bool isClosed() const { return closed; }
    bool isActive() const { return active; }
    bool isFullScreen() const { return fullScreen; }

    HINSTANCE moduleInstance = nullptr;
    HWND window = nullptr;
    std::map<std::string, HCURSOR> cursors;
    HCURSOR currentCursor = nullptr;
    bool fullScreen = false;
    bool active = true;
    bool closed = false;
    int windowedWidth = 0;
    int windowedHeight = 0;

private:
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void raise(int type, void* data = nullptr);
    // Hides the window and cuts it off from this stage; the window itself
    // goes with the stage (destroyClosedWindow), after the device that
    // draws into it.
    void closeWindow();
    void destroyClosedWindow();

    HWND mClosedWindow = nullptr;
    bool mLastShowCursor = true;
    // A double-byte character typed through the input method arrives one
    // byte per message; the first half waits here.
    char mCharBuffer[3] = {0, 0, 0};
    // Set by a system key (one pressed with Alt): the characters that follow
    // it are its own, not typed text.
    bool mSystemKeyText = false;
};
