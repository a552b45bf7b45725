#include "DirectInputDevice.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>

#include "ScanCodes.h"
#include "win32/SdlWindowBridge.h"
#include "win32/WinUser.h"

namespace {

constexpr BYTE kPressed = 0x80;

// The buttons the device reports, in the order of their offsets.
constexpr int kButtons = 4;
constexpr Uint32 kButtonMasks[kButtons] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK};

DWORD buttonOffset(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return DIMOFS_BUTTON0;
    case SDL_BUTTON_RIGHT:
        return DIMOFS_BUTTON1;
    case SDL_BUTTON_MIDDLE:
        return DIMOFS_BUTTON2;
    case SDL_BUTTON_X1:
        return DIMOFS_BUTTON3;
    default:
        return 0;
    }
}

}  // namespace

DirectInputDevice::DirectInputDevice(Kind kind) : mKind(kind)
{
    SDL_AddEventWatch(&DirectInputDevice::watch, this);
}

DirectInputDevice::~DirectInputDevice()
{
    SDL_DelEventWatch(&DirectInputDevice::watch, this);
}

ULONG DirectInputDevice::AddRef()
{
    return ++mReferences;
}

ULONG DirectInputDevice::Release()
{
    ULONG left = --mReferences;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DirectInputDevice::SetDataFormat(const DIDATAFORMAT* format)
{
    const DIDATAFORMAT* expected = mKind == Kind::KEYBOARD ? &c_dfDIKeyboard : &c_dfDIMouse;
    if (format != expected)
        return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(mLock);
    if (mAcquired)
        return DIERR_ACQUIRED;
    mFormat = format;
    return DI_OK;
}

HRESULT DirectInputDevice::SetCooperativeLevel(HWND hwnd, DWORD flags)
{
    SDL_Window* window = Win32Shim_GetSDLWindow(hwnd);
    bool oneMode = ((flags & DISCL_EXCLUSIVE) != 0) != ((flags & DISCL_NONEXCLUSIVE) != 0);
    bool oneScope = ((flags & DISCL_FOREGROUND) != 0) != ((flags & DISCL_BACKGROUND) != 0);
    if (!window || !oneMode || !oneScope)
        return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(mLock);
    if (mAcquired)
        return DIERR_ACQUIRED;
    mWindow = hwnd;
    mWindowId = SDL_GetWindowID(window);
    mXWindow = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (mKind == Kind::MOUSE && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        mXWindow = info.info.x11.window;
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    mCooperation = flags;
    mFocused = SDL_GetKeyboardFocus() == window;
    return DI_OK;
}

HRESULT DirectInputDevice::SetProperty(const GUID* property, const DIPROPHEADER* header)
{
    if (!property || !header || !(*property == DIPROP_BUFFERSIZE_NAME) || header->dwSize != sizeof(DIPROPDWORD) ||
        header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwHow != DIPH_DEVICE)
        return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(mLock);
    if (mAcquired)
        return DIERR_ACQUIRED;
    mBufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    return DI_OK;
}

HRESULT DirectInputDevice::GetProperty(const GUID* property, DIPROPHEADER* header)
{
    if (!property || !header || !(*property == DIPROP_BUFFERSIZE_NAME) || header->dwSize != sizeof(DIPROPDWORD))
        return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(mLock);
    reinterpret_cast<DIPROPDWORD*>(header)->dwData = mBufferSize;
    return DI_OK;
}

bool DirectInputDevice::isForeground() const
{
    if (!(mCooperation & DISCL_FOREGROUND))
        return true;
    // A disabled window (a modal pop-up over it) takes no input.
    return mFocused && IsWindowEnabled(mWindow);
}

HRESULT DirectInputDevice::Acquire()
{
    // The buttons start as the system has them: one held down when the
    // device is acquired (the click that brought the window to the front,
    // pressed before the focus came) reads as down, so its release is not
    // the first thing known of it.
    const Uint32 buttons =
        mKind == Kind::MOUSE && SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetGlobalMouseState(nullptr, nullptr) : 0;
    std::lock_guard<std::mutex> guard(mLock);
    if (!mFormat || !mWindow)
        return DIERR_INVALIDPARAM;
    if (mAcquired)
        return DI_NOEFFECT;
    if (!isForeground())
        return DIERR_OTHERAPPHASPRIO;
    mAcquired = true;
    mInputLost = false;
    mOverflow = false;
    mBuffer.clear();
    if (mKind == Kind::MOUSE) {
        mMouse = DIMOUSESTATE{};
        mFromSystem = 0;
        for (int i = 0; i < kButtons; ++i) {
            if (buttons & kButtonMasks[i]) {
                mMouse.rgbButtons[i] = kPressed;
                mFromSystem |= 1u << i;
            }
        }
    }
    return DI_OK;
}

void DirectInputDevice::releaseUnseenButtons()
{
    // A window manager may keep the click that gives the window the focus
    // to itself: its release then never reaches the window. The system
    // still knows, as the device would.
    if (!mFromSystem || !SDL_WasInit(SDL_INIT_VIDEO))
        return;
    const Uint32 buttons = SDL_GetGlobalMouseState(nullptr, nullptr);
    for (int i = 0; i < kButtons; ++i) {
        const unsigned bit = 1u << i;
        if ((mFromSystem & bit) && !(buttons & kButtonMasks[i])) {
            mFromSystem &= ~bit;
            mMouse.rgbButtons[i] = 0;
            push(DIMOFS_BUTTON0 + static_cast<DWORD>(i), 0, SDL_GetTicks());
        }
    }
}

HRESULT DirectInputDevice::Unacquire()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mAcquired)
        return DI_NOEFFECT;
    mAcquired = false;
    mBuffer.clear();
    return DI_OK;
}

HRESULT DirectInputDevice::GetDeviceState(DWORD size, LPVOID data)
{
    if (!data)
        return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(mLock);
    if (!mAcquired)
        return mInputLost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
    if (mKind == Kind::KEYBOARD) {
        if (size != sizeof mKeys)
            return DIERR_INVALIDPARAM;
        std::memcpy(data, mKeys, sizeof mKeys);
        return DI_OK;
    }
    if (size != sizeof(DIMOUSESTATE))
        return DIERR_INVALIDPARAM;
    std::memcpy(data, &mMouse, sizeof mMouse);
    // Axes are relative: each read takes the movement since the last one.
    mMouse.lX = mMouse.lY = mMouse.lZ = 0;
    return DI_OK;
}

HRESULT DirectInputDevice::GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags)
{
    if (!count || (data && objectSize != sizeof(DIDEVICEOBJECTDATA)))
        return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(mLock);
    if (mInputLost) {
        mInputLost = false;
        *count = 0;
        return DIERR_INPUTLOST;
    }
    if (!mAcquired) {
        *count = 0;
        return DIERR_NOTACQUIRED;
    }
    if (mKind == Kind::MOUSE && !(flags & DIGDD_PEEK))
        releaseUnseenButtons();
    DWORD n = static_cast<DWORD>(std::min<std::size_t>(*count, mBuffer.size()));
    if (data)
        std::copy(mBuffer.begin(), mBuffer.begin() + n, data);
    const bool peek = (flags & DIGDD_PEEK) != 0;
    HRESULT result = mOverflow ? DI_BUFFEROVERFLOW : DI_OK;
    if (!peek) {
        mBuffer.erase(mBuffer.begin(), mBuffer.begin() + n);
        mOverflow = false;
    }
    *count = n;
    return result;
}

int SDLCALL DirectInputDevice::watch(void* self, SDL_Event* event)
{
    if (event)
        static_cast<DirectInputDevice*>(self)->feed(*event);
    return 0;
}

void DirectInputDevice::feed(const SDL_Event& event)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mWindow)
        return;
    switch (event.type) {
    case SDL_WINDOWEVENT:
        feedWindow(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (mKind == Kind::KEYBOARD)
            feedKey(event.key);
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (mKind == Kind::MOUSE)
            feedMouse(event);
        break;
    case SDL_SYSWMEVENT:
        if (mKind == Kind::MOUSE)
            feedSystemMessage(event);
        break;
    default:
        break;
    }
}

void DirectInputDevice::feedWindow(const SDL_WindowEvent& event)
{
    if (event.windowID != mWindowId)
        return;
    if (event.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        mFocused = true;
    } else if (event.event == SDL_WINDOWEVENT_FOCUS_LOST || event.event == SDL_WINDOWEVENT_HIDDEN) {
        mFocused = false;
        if (mCooperation & DISCL_FOREGROUND)
            loseInput();
    }
}

void DirectInputDevice::loseInput()
{
    if (mAcquired) {
        mAcquired = false;
        mInputLost = true;
    }
    mBuffer.clear();
    mOverflow = false;
    std::memset(mKeys, 0, sizeof mKeys);
    mMouse = DIMOUSESTATE{};
    mFromSystem = 0;
}

void DirectInputDevice::feedKey(const SDL_KeyboardEvent& event)
{
    if (event.repeat || !isForeground())
        return;
    int code = DInputShim_ScanCodeFor(event.keysym.scancode);
    if (code == 0)
        return;
    BYTE state = event.type == SDL_KEYDOWN ? kPressed : 0;
    mKeys[code] = state;
    push(static_cast<DWORD>(code), state, event.timestamp);
}

void DirectInputDevice::feedMouse(const SDL_Event& event)
{
    if (!isForeground())
        return;
    switch (event.type) {
    case SDL_MOUSEMOTION:
        mMouse.lX += event.motion.xrel;
        mMouse.lY += event.motion.yrel;
        if (event.motion.xrel != 0)
            push(DIMOFS_X, static_cast<DWORD>(event.motion.xrel), event.motion.timestamp);
        if (event.motion.yrel != 0)
            push(DIMOFS_Y, static_cast<DWORD>(event.motion.yrel), event.motion.timestamp);
        break;
    case SDL_MOUSEWHEEL: {
        int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches == 0)
            break;
        LONG delta = notches * WHEEL_DELTA;
        mMouse.lZ += delta;
        push(DIMOFS_Z, static_cast<DWORD>(delta), event.wheel.timestamp);
        break;
    }
    default: {
        const DWORD offset = buttonOffset(event.button.button);
        if (offset != 0)
            feedButton(offset, event.type == SDL_MOUSEBUTTONDOWN ? kPressed : 0, event.button.timestamp);
        break;
    }
    }
}

void DirectInputDevice::feedButton(DWORD offset, BYTE state, DWORD timestamp)
{
    const DWORD index = offset - DIMOFS_BUTTON0;
    mFromSystem &= ~(1u << index);
    // A change the device knows already (a release it took from the system
    // a moment before the window's own came) is not one more.
    if (mMouse.rgbButtons[index] == state)
        return;
    mMouse.rgbButtons[index] = state;
    push(offset, state, timestamp);
}

void DirectInputDevice::feedSystemMessage(const SDL_Event& event)
{
    // SDL lets go of the pointer when its window loses the focus, so a
    // button released over another window after that never reaches SDL,
    // which goes on counting it as held and then drops the next press of it
    // as no change: the first click back in the window would be lost whole.
    // SDL hands each X event over before taking it, so such a press is seen
    // here, while SDL still counts the button as held, and taken as a press.
    if (!mXWindow || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != ButtonPress || x.xbutton.window != mXWindow || !isForeground())
        return;
    // X numbers the buttons 1 left, 2 middle, 3 right, 4 to 7 the wheels and
    // 8 the first side button, as SDL maps them.
    Uint8 button = 0;
    if (x.xbutton.button >= Button1 && x.xbutton.button <= Button3)
        button = static_cast<Uint8>(x.xbutton.button);
    else if (x.xbutton.button == 8)
        button = SDL_BUTTON_X1;
    const DWORD offset = buttonOffset(button);
    if (offset == 0 || !(SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(button)))
        return;
    feedButton(offset, kPressed, SDL_GetTicks());
}

void DirectInputDevice::push(DWORD offset, DWORD data, DWORD timestamp)
{
    if (!mAcquired)
        return;
    if (mBuffer.size() >= mBufferSize) {
        // Newer events are the ones lost, as the real buffer loses them.
        mOverflow = true;
        return;
    }
    mBuffer.push_back(DIDEVICEOBJECTDATA{offset, data, timestamp, ++mSequence, 0});
}
