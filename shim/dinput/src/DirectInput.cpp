/*
 * Creates the input object and, through it, the keyboard and mouse devices. DirectInput8Create
 * checks its arguments and that SDL's event subsystem starts, then hands out an object that keeps
 * its own claim on that subsystem until the last Release. CreateDevice picks the kind of device by
 * comparing GUIDs by value, whereas the two data formats are told apart by address.
 */
#include <SDL.h>

#include <atomic>
#include <cstring>
#include <new>

#include "DirectInputDevice.h"
#include "dinput/DInput.h"

// The values of the real identifiers, so that a caller comparing them finds
// what it expects.
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID DIPROP_BUFFERSIZE_NAME = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// SetDataFormat on the device compares the pointer, so a copy with equal fields is refused.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 256};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIMOUSESTATE)};

bool operator==(const GUID& a, const GUID& b)
{
    // The fields take 4 + 2 + 2 + 8 = 16 bytes with no padding between them, so comparing raw
    // memory compares the values.
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

namespace {

class DirectInput final : public IDirectInput8A {
public:
    DirectInput() { SDL_InitSubSystem(SDL_INIT_EVENTS); }

    ULONG AddRef() override { return ++mReferences; }
    ULONG Release() override
    {
        ULONG left = --mReferences;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT CreateDevice(REFGUID device, IDirectInputDevice8A** out, void* outer) override
    {
        if (!out)
            return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer)
            return DIERR_INVALIDPARAM;
        DirectInputDevice::Kind kind;
        if (device == GUID_SysKeyboard)
            kind = DirectInputDevice::Kind::KEYBOARD;
        else if (device == GUID_SysMouse)
            kind = DirectInputDevice::Kind::MOUSE;
        else
            return DIERR_DEVICENOTREG;
        auto* made = new (std::nothrow) DirectInputDevice(kind);
        if (!made)
            return E_OUTOFMEMORY;
        *out = made;
        return DI_OK;
    }

private:
    ~DirectInput() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

    std::atomic<ULONG> mReferences{1};
};

}  // namespace

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFGUID interfaceId, void** out, void* outer)
{
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer || version != DIRECTINPUT_VERSION || !(interfaceId == IID_IDirectInput8A))
        return DIERR_INVALIDPARAM;
    // The constructor cannot report a failure, so this call finds it first. SDL counts the starts
    // of a subsystem: if nothing else uses it, the count is 1 here, 2 once the object is built and
    // 1 after the quit below, or 0 if the allocation failed.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return DIERR_NOTINITIALIZED;
    auto* made = new (std::nothrow) DirectInput();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    if (!made)
        return E_OUTOFMEMORY;
    *out = static_cast<IDirectInput8A*>(made);
    return DI_OK;
}
