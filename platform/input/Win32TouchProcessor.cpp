/*
 * Reads the keyboard and mouse records DirectInput has buffered since the last frame and
 * dispatches them on this object as key, button, move and wheel events. init must come first: it
 * creates the devices and adds the stage listeners that drive everything else. Each frame the
 * polls pass their records to handleKey and handleMouse, which update the held state before they
 * dispatch, so an event carries the state it caused. When records were lost, the resync methods
 * compare that held state with the device and send the differences through the same two handlers.
 * Clicks are judged on release, from the time and place of the last press and last click.
 */
#include "platform/input/Win32TouchProcessor.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "core/QXKeyboardEvent.h"
#include "core/QXMouseEvent.h"
#include "platform/win32/QXPlatform.h"
#include "platform/window/Win32Stage.h"
#include "win32/WinUser.h"

namespace {

// DirectInput sets the high bit of a key's or button's data while it is down.
constexpr BYTE kPressed = 0x80;

// Scan codes of the modifier keys, left and right.
constexpr DWORD kLeftCtrl = 29;
// The right-hand Ctrl and Alt are the left-hand codes plus 128: 29 + 128 = 157 and 56 + 128 = 184.
constexpr DWORD kRightCtrl = 157;
constexpr DWORD kLeftShift = 42;
constexpr DWORD kRightShift = 54;
constexpr DWORD kLeftAlt = 56;
constexpr DWORD kRightAlt = 184;

// Long before any clock reading: no click or press is "recent" at start.
constexpr long long kLongAgo = -1000000000LL;

// Takes the pointer by reference so that the member itself becomes null, and a second call does
// nothing.
void releaseDevice(IDirectInputDevice8A*& device)
{
    if (!device)
        return;
    device->Unacquire();
    device->Release();
    device = nullptr;
}

}  // namespace

Win32TouchProcessor::~Win32TouchProcessor()
{
    releaseDevice(keyboard);
    releaseDevice(mouse);
    // The DirectInput object goes last, after the devices it created.
    if (directInput) {
        directInput->Release();
        directInput = nullptr;
    }
}

int Win32TouchProcessor::now()
{
    return QXPlatform::instance ? QXPlatform::instance->getSystemTime() : 0;
}

void Win32TouchProcessor::init(Win32Stage* stage)
{
    // Runs once: a repeated call must not add the stage listeners a second time.
    if (!directInput) {
        void* made = nullptr;
        if (!stage ||
            FAILED(DirectInput8Create(stage->moduleInstance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &made, nullptr)))
            throw std::runtime_error("DirectInput8Create Failed");
        directInput = static_cast<IDirectInput8A*>(made);
        window = stage->getWindow();
        // SetCooperativeLevel wants a top-level window, so this climbs from the stage's window to
        // its outermost parent. readCursor measures from the same window.
        for (HWND parent = GetParent(window); parent; parent = GetParent(parent))
            window = parent;
        stageWidth = static_cast<int>(stage->width);
        stageHeight = static_cast<int>(stage->height);
        // -1000000000 still fits in an int, so the narrowing keeps its value.
        pressTime = clickTime = static_cast<int>(kLongAgo);
        stage->addEventListener(QXEvent::ENTER_FRAME, QXFunction::fromMethod(this, &Win32TouchProcessor::onEnterFrame));
        stage->addEventListener(QXEvent::RESIZE, QXFunction::fromMethod(this, &Win32TouchProcessor::onResize));
        stage->addEventListener(QXEvent::CHAR, QXFunction::fromMethod(this, &Win32TouchProcessor::onChar));
        stage->addEventListener(QXEvent::DEACTIVATE, QXFunction::fromMethod(this, &Win32TouchProcessor::onDeactivate));
    }
    if (!keyboard)
        createDevice(keyboard, GUID_SysKeyboard, c_dfDIKeyboard, kKeyboardBufferSize, "Keyboard");
    if (!mouse)
        createDevice(mouse, GUID_SysMouse, c_dfDIMouse, kMouseBufferSize, "Mouse");
}

void Win32TouchProcessor::createDevice(IDirectInputDevice8A*& device, const GUID& kind, const DIDATAFORMAT& format,
                                       DWORD bufferSize, const char* name)
{
    const std::string prefix(name);
    if (FAILED(directInput->CreateDevice(kind, &device, nullptr)) || !device)
        throw std::runtime_error(prefix + " CreateDevice Failed");
    if (FAILED(device->SetDataFormat(&format)))
        throw std::runtime_error(prefix + " SetDataFormat Failed");
    // Shares the device with other programs and loses it whenever the window leaves the
    // foreground, which is why both polls must be ready to acquire it again.
    if (FAILED(device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)))
        throw std::runtime_error(prefix + " SetCooperativeLevel Failed");
    // The buffer size has to be set before the device is acquired. Without a buffer, GetDeviceData
    // has no records to return.
    DIPROPDWORD property = {};
    property.diph.dwSize = sizeof property;
    property.diph.dwHeaderSize = sizeof property.diph;
    property.diph.dwHow = DIPH_DEVICE;
    property.dwData = bufferSize;
    if (FAILED(device->SetProperty(DIPROP_BUFFERSIZE, &property.diph)))
        throw std::runtime_error(prefix + " SetProperty Failed");
    // Refused while the window is in the background: the first poll in the
    // foreground acquires it.
    HRESULT acquired = device->Acquire();
    if (FAILED(acquired) && acquired != E_ACCESSDENIED)
        throw std::runtime_error(prefix + " Acquire Failed");
}

void Win32TouchProcessor::onEnterFrame(void* event)
{
    // Keys go first, so this frame's mouse events carry the modifiers as its key changes left
    // them.
    pollKeyboard();
    pollMouse();
}

void Win32TouchProcessor::onResize(void* event)
{
    auto* stage = static_cast<QXStage*>(static_cast<QXEvent*>(event)->target);
    if (!stage)
        return;
    stageWidth = static_cast<int>(stage->width);
    stageHeight = static_cast<int>(stage->height);
}

void Win32TouchProcessor::onChar(void* event)
{
    dispatchKey(QXKeyboardEvent::KEY_CODE, 0, static_cast<const char*>(static_cast<QXEvent*>(event)->data));
}

void Win32TouchProcessor::onDeactivate(void* event)
{
    left = middle = right = false;
    // A button released in another window is never read either: the catch-up
    // after a buffer overflow would otherwise report its release later.
    for (bool& button : mButtons)
        button = false;
    // Makes the next successful mouse poll read the cursor before it handles a button, as it may
    // have moved anywhere meanwhile.
    cursorKnown = false;
    // Keys released in another window are never read: each held key is
    // released here, so that whatever runs while a key is held (a text
    // input's key repeat) stops now rather than at the next key.
    for (DWORD code = 1; code < 256; ++code) {
        // Codes go upwards, so with 29 (left Ctrl) and 30 held, the KEY_UP for 30 already has
        // ctrlKey false.
        if (keyStates[code] & kPressed)
            handleKey(code, 0);
    }
    ctrl = shift = alt = false;
}

void Win32TouchProcessor::pollKeyboard()
{
    if (!keyboard)
        return;
    DIDEVICEOBJECTDATA data[kKeyboardBufferSize];
    // Goes in as the room in data and comes back as the number of records read.
    DWORD count = kKeyboardBufferSize;
    HRESULT read = keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0);
    if (FAILED(read)) {
        // Repeats only while the input is reported lost. Any other result ends the loop, a refusal
        // in the background included, and the next frame tries again.
        while (keyboard->Acquire() == DIERR_INPUTLOST) {
        }
        return;
    }
    // An overflow still delivers what was read; only the lost part is
    // recovered from the device's state.
    for (DWORD i = 0; i < count; ++i)
        handleKey(data[i].dwOfs, data[i].dwData);
    // The overflow code counts as a success, so the FAILED test above lets it through.
    if (read == DI_BUFFEROVERFLOW)
        resyncKeys();
}

void Win32TouchProcessor::handleKey(DWORD code, DWORD state)
{
    // Keeps the index inside keyStates.
    if (code >= 256)
        return;
    const bool pressed = (state & kPressed) != 0;
    keyStates[code] = pressed ? kPressed : 0;
    if (code == kLeftCtrl || code == kRightCtrl)
        ctrl = pressed;
    else if (code == kLeftShift || code == kRightShift)
        shift = pressed;
    else if (code == kLeftAlt || code == kRightAlt)
        alt = pressed;
    dispatchKey(pressed ? QXKeyboardEvent::KEY_DOWN : QXKeyboardEvent::KEY_UP, static_cast<int>(code), nullptr);
}

void Win32TouchProcessor::resyncKeys()
{
    BYTE current[256] = {};
    if (!keyboard || FAILED(keyboard->GetDeviceState(sizeof current, current)))
        return;
    for (DWORD code = 1; code < 256; ++code) {
        // Only keys whose high bit differs are reported: stored 0x80 against current 0 gives 0x80,
        // and handleKey(code, 0) sends the missing KEY_UP.
        if ((keyStates[code] ^ current[code]) & kPressed)
            handleKey(code, current[code] & kPressed);
    }
}

void Win32TouchProcessor::pollMouse()
{
    if (!mouse)
        return;
    // Movement is summed per frame. A button event in the middle of the records carries the sum up
    // to that point.
    movementX = 0;
    movementY = 0;
    DIDEVICEOBJECTDATA data[kMouseBufferSize];
    DWORD count = kMouseBufferSize;
    HRESULT read = mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0);
    // Kept apart because the second read overwrites the result.
    const bool reacquired = FAILED(read);
    if (reacquired) {
        while (mouse->Acquire() == DIERR_INPUTLOST) {
        }
        count = kMouseBufferSize;
        read = mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0);
        if (FAILED(read))
            return;
    }
    if (!cursorKnown) {
        readCursor();
        cursorKnown = true;
    }
    bool moved = false;
    bool wheeled = false;
    int wheelSum = 0;
    // Back in the foreground, the buttons are taken from the device's state
    // before anything read: a press made as the focus came (and lost with
    // it) is reported here, so its release has a press to go with.
    if (reacquired)
        resyncButtons(moved, wheeled, wheelSum);
    for (DWORD i = 0; i < count; ++i)
        handleMouse(data[i], moved, wheeled, wheelSum);
    if (read == DI_BUFFEROVERFLOW)
        resyncButtons(moved, wheeled, wheelSum);
    // Many movement records make one MOUSE_MOVE. The cursor is read only now, so button events
    // handled above carry the position of the previous reading.
    if (moved) {
        readCursor();
        dispatchMouse(QXMouseEvent::MOUSE_MOVE, 0);
    }
    // Records of 120 and 120 make one event with delta 240; 120 and -120 still make one, with
    // delta 0.
    if (wheeled) {
        wheelTotal += wheelSum;
        dispatchMouse(QXMouseEvent::MOUSE_WHEEL, wheelSum);
    }
}

void Win32TouchProcessor::handleMouse(const DIDEVICEOBJECTDATA& data, bool& moved, bool& wheeled, int& wheelSum)
{
    // Movement arrives as an unsigned value and the cast brings back its sign: 0xFFFFFFFD becomes
    // -3.
    const auto value = static_cast<int>(static_cast<LONG>(data.dwData));
    const bool pressed = (data.dwData & kPressed) != 0;
    switch (data.dwOfs) {
    case DIMOFS_X:
        movementX += value;
        moved = true;
        break;
    case DIMOFS_Y:
        movementY += value;
        moved = true;
        break;
    case DIMOFS_Z:
        wheelSum += value;
        wheeled = true;
        break;
    case DIMOFS_BUTTON0:
        mButtons[0] = pressed;
        if (pressed) {
            pressButton(left, QXMouseEvent::MOUSE_DOWN);
            break;
        }
        left = false;
        // Press at 1000 and release at 1100: 100 is under 300, so CLICK goes out and clickTime
        // becomes 1000, the time of the press. A second release at 1400 is 400 after that, under
        // 500, and sends CLICK and DOUBLE_CLICK. MOUSE_UP follows in either case.
        if (nearClick()) {
            dispatchMouse(QXMouseEvent::CLICK, 0);
            dispatchMouse(QXMouseEvent::DOUBLE_CLICK, 0);
        } else if (nearPress()) {
            dispatchMouse(QXMouseEvent::CLICK, 0);
            clickTime = pressTime;
            clickX = pressX;
            clickY = pressY;
        }
        dispatchMouse(QXMouseEvent::MOUSE_UP, 0);
        break;
    case DIMOFS_BUTTON1:
        mButtons[1] = pressed;
        if (pressed) {
            pressButton(right, QXMouseEvent::RIGHT_DOWN);
            break;
        }
        right = false;
        // Leaves clickTime alone, so a right click never begins a double click.
        if (nearClick() || nearPress())
            dispatchMouse(QXMouseEvent::RIGHT_CLICK, 0);
        dispatchMouse(QXMouseEvent::RIGHT_UP, 0);
        break;
    case DIMOFS_BUTTON2:
        mButtons[2] = pressed;
        if (pressed) {
            middle = insideStage();
            dispatchMouseEvent(QXMouseEvent::MIDDLE_DOWN, 0);
            break;
        }
        middle = false;
        if (nearClick() || nearPress())
            dispatchMouse(QXMouseEvent::MIDDLE_CLICK, 0);
        dispatchMouse(QXMouseEvent::MIDDLE_UP, 0);
        break;
    default:
        break;
    }
}

// Feeds each difference to handleMouse as a made-up record, so the click rules apply to it too. A
// press and release that were both lost leave no difference and send nothing. Lost movement is not
// rebuilt.
void Win32TouchProcessor::resyncButtons(bool& moved, bool& wheeled, int& wheelSum)
{
    DIMOUSESTATE current = {};
    if (!mouse || FAILED(mouse->GetDeviceState(sizeof current, &current)))
        return;
    const DWORD offsets[3] = {DIMOFS_BUTTON0, DIMOFS_BUTTON1, DIMOFS_BUTTON2};
    for (int i = 0; i < 3; ++i) {
        const bool down = (current.rgbButtons[i] & kPressed) != 0;
        if (down != mButtons[i])
            handleMouse(DIDEVICEOBJECTDATA{offsets[i], down ? kPressed : 0u, 0, 0, 0}, moved, wheeled, wheelSum);
    }
}

void Win32TouchProcessor::pressButton(bool& flag, int type)
{
    // Set before the dispatch so the event shows it. A press outside the stage is still
    // dispatched, with its flag false.
    flag = insideStage();
    dispatchMouseEvent(type, 0);
}

void Win32TouchProcessor::dispatchMouseEvent(int type, int delta)
{
    dispatchMouse(type, delta);
    // Taken after the dispatch, so time spent in the press's listeners does not count towards the
    // click limit.
    pressTime = now();
    pressX = cursorX;
    pressY = cursorY;
}

void Win32TouchProcessor::readCursor()
{
    POINT point = {0, 0};
    GetCursorPos(&point);
    ScreenToClient(window, &point);
    cursorX = point.x;
    cursorY = point.y;
}

bool Win32TouchProcessor::insideStage() const
{
    // Both edges count as inside: on a stage 800 wide, x = 800 passes and x = -1 does not.
    return cursorX >= 0 && cursorX <= stageWidth && cursorY >= 0 && cursorY <= stageHeight;
}

bool Win32TouchProcessor::nearClick() const
{
    // Widened before subtracting: 2000000000 - (-1000000000) would overflow an int. Distance is
    // tested on each axis separately, so 5 across and 5 down still passes.
    return static_cast<long long>(now()) - clickTime < kDoubleClickMs && std::abs(cursorX - clickX) <= kClickDistance &&
           std::abs(cursorY - clickY) <= kClickDistance;
}

bool Win32TouchProcessor::nearPress() const
{
    return static_cast<long long>(now()) - pressTime < kClickMs && std::abs(cursorX - pressX) <= kClickDistance &&
           std::abs(cursorY - pressY) <= kClickDistance;
}

void Win32TouchProcessor::dispatchKey(int type, int code, const char* text)
{
    // The event lives on the stack, so a listener must not keep its pointer after the dispatch.
    QXKeyboardEvent event;
    event.init(this, type);
    event.charText = text;
    event.keyCode = code;
    event.ctrlKey = ctrl;
    event.shiftKey = shift;
    event.altKey = alt;
    dispatch(&event);
}

void Win32TouchProcessor::dispatchMouse(int type, int delta)
{
    QXMouseEvent event;
    event.init(this, type);
    event.movementX = movementX;
    event.movementY = movementY;
    event.stageX = cursorX;
    event.stageY = cursorY;
    event.delta = delta;
    event.leftButton = left;
    event.middleButton = middle;
    event.rightButton = right;
    event.ctrlKey = ctrl;
    event.shiftKey = shift;
    event.altKey = alt;
    dispatch(&event);
}
