// The DirectInput 8-shaped keyboard and mouse, fed by SDL2's events. Only
// what the engine calls is declared; values follow DirectInput 8 so tables
// written against the real constants keep their meaning.
//
// Differences from the system this imitates, all on purpose:
// - A device sees the events SDL reports for the whole process (every window
//   of it); with DISCL_FOREGROUND it takes them only while its cooperative
//   window has the keyboard focus and is enabled (EnableWindow).
// - Key repeats are not reported, as DirectInput does not report them.
// - Main thread only: SDL hands events over on the thread that pumps them.
#pragma once

#include "dinput/DIKeys.h"
#include "win32/WinTypes.h"

typedef std::uint32_t ULONG;

#define DIRECTINPUT_VERSION 0x0800

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef const GUID& REFGUID;

bool operator==(const GUID& a, const GUID& b);

extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID IID_IDirectInput8A;
// Property names; DirectInput passes small integers cast to GUID pointers.
extern const GUID DIPROP_BUFFERSIZE_NAME;
#define DIPROP_BUFFERSIZE (&DIPROP_BUFFERSIZE_NAME)

#define DI_OK S_OK
// Success, but events were lost since the last read because the buffer was full.
#define DI_BUFFEROVERFLOW static_cast<HRESULT>(1)
#define DI_NOEFFECT static_cast<HRESULT>(1)
#define DIERR_INPUTLOST static_cast<HRESULT>(0x8007001Eu)
#define DIERR_NOTACQUIRED static_cast<HRESULT>(0x8007000Cu)
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_ACQUIRED static_cast<HRESULT>(0x800700AAu)
#define DIERR_NOTINITIALIZED static_cast<HRESULT>(0x80070015u)
#define DIERR_DEVICENOTREG static_cast<HRESULT>(0x80040154u)
#define E_ACCESSDENIED static_cast<HRESULT>(0x80070005u)
// Acquiring a foreground device while its window is in the background.
#define DIERR_OTHERAPPHASPRIO E_ACCESSDENIED

#define DISCL_EXCLUSIVE 0x00000001u
#define DISCL_NONEXCLUSIVE 0x00000002u
#define DISCL_FOREGROUND 0x00000004u
#define DISCL_BACKGROUND 0x00000008u

#define DIPH_DEVICE 0u
#define DIGDD_PEEK 0x00000001u

struct DIDEVICEOBJECTDATA {
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp;
    DWORD dwSequence;
    UINT_PTR uAppData;
};

struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};

struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};

// The two standard formats; the device only checks which one it was given.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwDataSize;
};
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;

struct DIMOUSESTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[4];
};

// Offsets of the mouse's objects in DIMOUSESTATE, reported as dwOfs.
#define DIMOFS_X 0u
#define DIMOFS_Y 4u
#define DIMOFS_Z 8u
#define DIMOFS_BUTTON0 12u
#define DIMOFS_BUTTON1 13u
#define DIMOFS_BUTTON2 14u
#define DIMOFS_BUTTON3 15u

// One notch of the wheel, as Windows reports it.
#define WHEEL_DELTA 120

class IDirectInputDevice8A {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) = 0;
    virtual HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) = 0;
    virtual HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // Keyboard: 256 bytes, bit 7 set for each key held. Mouse: DIMOUSESTATE
    // with the movement summed since the last call.
    virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;
    // Takes up to *count buffered events, oldest first (data null: drops
    // them). DI_BUFFEROVERFLOW when events were lost since the last read.
    virtual HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) = 0;

protected:
    virtual ~IDirectInputDevice8A() = default;
};

class IDirectInput8A {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateDevice(REFGUID device, IDirectInputDevice8A** out, void* outer) = 0;

protected:
    virtual ~IDirectInput8A() = default;
};

typedef IDirectInput8A* LPDIRECTINPUT8;
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8;

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFGUID interfaceId, void** out, void* outer);
