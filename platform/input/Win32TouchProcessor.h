#pragma once

#include "dinput/DInput.h"
#include "platform/input/QXTouchProcessor.h"
#include "win32/WinTypes.h"

class QXStage;
class Win32Stage;

// The keyboard and the mouse through DirectInput, read in buffered mode once
// per frame (from the stage's ENTER_FRAME) and turned into keyboard and mouse
// events with click and double-click detection of its own. Also turns the
// stage's CHAR events into KEY_CODE.
class Win32TouchProcessor : public QXTouchProcessor {
public:
    static constexpr DWORD kKeyboardBufferSize = 16;
    static constexpr DWORD kMouseBufferSize = 64;
    // Click rules: a release within kClickMs of its press, or within
    // kDoubleClickMs of the last click, no further than kClickDistance pixels.
    static constexpr int kClickMs = 300;
    static constexpr int kDoubleClickMs = 500;
    static constexpr int kClickDistance = 5;

    Win32TouchProcessor() = default;
    // Unacquires and releases the devices.
    ~Win32TouchProcessor() override;

    // Creates the devices on the stage's window and listens to the stage.
    // Throws std::runtime_error with the failed call's message.
    void init(Win32Stage* stage);
    void pollKeyboard();
    void pollMouse();
    // Dispatches a button-press event with the current state and records it
    // as the last press.
    void dispatchMouseEvent(int type, int delta);

    // Stage listeners.
    void onEnterFrame(void* event);
    void onResize(void* event);
    void onChar(void* event);
    void onDeactivate(void* event);

    int getCursorX() const { return cursorX; }
    int getCursorY() const { return cursorY; }

    IDirectInput8A* directInput = nullptr;
    IDirectInputDevice8A* keyboard = nullptr;
    IDirectInputDevice8A* mouse = nullptr;
    HWND window = nullptr;
    BYTE keyStates[256] = {};
    int stageWidth = 0;
    int stageHeight = 0;
    int cursorX = 0;
    int cursorY = 0;
    int movementX = 0;
    int movementY = 0;
    int wheelTotal = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool left = false;
    bool middle = false;
    bool right = false;
    bool cursorKnown = false;
    int pressTime = 0;
    int pressX = 0;
    int pressY = 0;
    int clickTime = 0;
    int clickX = 0;
    int clickY = 0;

private:
    void createDevice(IDirectInputDevice8A*& device, const GUID& kind, const DIDATAFORMAT& format, DWORD bufferSize,
                      const char* name);
    void handleKey(DWORD code, DWORD state);
    void handleMouse(const DIDEVICEOBJECTDATA& data, bool& moved, bool& wheeled, int& wheelSum);
    // After a buffer overflow some changes were lost (and after the device
    // was acquired again, none was read): the device's current state says
    // what they were, and they are dispatched as if read.
    void resyncKeys();
    void resyncButtons(bool& moved, bool& wheeled, int& wheelSum);
    void readCursor();
    bool insideStage() const;
    bool nearClick() const;
    bool nearPress() const;
    void dispatchKey(int type, int code, const char* text);
    void dispatchMouse(int type, int delta);
    void pressButton(bool& flag, int type);
    static int now();

    // Whether each button (left, right, middle) was last read down, inside
    // the stage or not: the overflow resync compares it with the device.
    bool mButtons[3] = {false, false, false};
};
