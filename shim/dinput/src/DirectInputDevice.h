// A keyboard or mouse device of the DirectInput stand-in. Private to
// shim/dinput.
#pragma once

#include <SDL_events.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "dinput/DInput.h"

class DirectInputDevice final : public IDirectInputDevice8A {
public:
    enum class Kind { KEYBOARD, MOUSE };

    explicit DirectInputDevice(Kind kind);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override;
    HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) override;
    HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT GetDeviceState(DWORD size, LPVOID data) override;
    HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) override;

private:
    ~DirectInputDevice() override;

    static int SDLCALL watch(void* self, SDL_Event* event);
    void feed(const SDL_Event& event);
    void feedWindow(const SDL_WindowEvent& event);
    void feedKey(const SDL_KeyboardEvent& event);
    void feedMouse(const SDL_Event& event);
    void feedButton(DWORD offset, BYTE state, DWORD timestamp);
    // The X server's own report of a press, seen before SDL takes it.
    void feedSystemMessage(const SDL_Event& event);
    void push(DWORD offset, DWORD data, DWORD timestamp);
    bool isForeground() const;
    void loseInput();
    // Buttons found down at the acquire and seen in no event since: one the
    // system has let go is reported released.
    void releaseUnseenButtons();

    const Kind mKind;
    std::atomic<ULONG> mReferences{1};
    // SDL may hand events over on whichever thread pushes them; the device
    // is read on the main thread.
    mutable std::mutex mLock;
    const DIDATAFORMAT* mFormat = nullptr;
    HWND mWindow = nullptr;
    Uint32 mWindowId = 0;
    // The window's X window when SDL draws through X11, else 0.
    unsigned long mXWindow = 0;
    DWORD mCooperation = 0;
    bool mFocused = false;
    bool mAcquired = false;
    // Set when focus went while acquired: the next read reports it once.
    bool mInputLost = false;
    bool mOverflow = false;
    DWORD mBufferSize = 0;
    DWORD mSequence = 0;
    std::deque<DIDEVICEOBJECTDATA> mBuffer;
    BYTE mKeys[256] = {};
    DIMOUSESTATE mMouse = {};
    // Bit i: button i was down when the device was acquired, with no event
    // of it since.
    unsigned mFromSystem = 0;
};
