/*
 * Drives the DirectInput 8 keyboard and mouse devices with synthetic SDL events and checks what
 * they report. The fixture gives each test its own window and IDirectInput8A. Most tests make a
 * device, push a focus-gained event, acquire, push input, then compare the buffered records and
 * the immediate state with fixed values. The focus event has to come before Acquire, because these
 * are foreground devices. No test pumps SDL's queue, so the devices must take in each event while
 * it is being pushed.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "dinput/DInput.h"
#include "tests/support/SdlEvents.h"
#include "win32/Windows.h"

namespace {

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The event names the SDL window behind hwnd. Only the scancode of the keysym is filled in, so the
// checks rest on key positions and not on a layout.
void pushKey(HWND hwnd, SDL_Scancode code, bool down, bool repeat = false)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(Win32Shim_GetSDLWindow(hwnd));
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = code;
    SDL_PushEvent(&event);
}

// The part of a DIDEVICEOBJECTDATA the tests compare. Its time stamp and sequence number are left
// out, so expected lists can be plain constants.
struct Record {
    DWORD offset;
    DWORD data;
    bool operator==(const Record& other) const { return offset == other.offset && data == other.data; }
};

// GoogleTest prints a failed comparison through this. The cast shows a wheel step as -120 rather
// than 4294967176.
std::ostream& operator<<(std::ostream& out, const Record& record)
{
    return out << "{" << record.offset << ", " << static_cast<LONG>(record.data) << "}";
}

class DirectInputTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but not TearDown, which therefore has to cope with
    // a half-built fixture.
    void SetUp() override
    {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &plainProc;
        windowClass.lpszClassName = "DInputTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        window = CreateWindowExA(0, "DInputTest", "t", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(window, nullptr);
        void* made = nullptr;
        ASSERT_EQ(
            DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A, &made, nullptr),
            DI_OK);
        input = static_cast<IDirectInput8A*>(made);
    }
    void TearDown() override
    {
        // Devices go before the object that made them, and the window before its class: a class
        // with a live window cannot be unregistered.
        for (IDirectInputDevice8A* device : devices)
            device->Release();
        if (input)
            input->Release();
        DestroyWindow(window);
        UnregisterClassA("DInputTest", nullptr);
        // Pushed events are still in SDL's queue, since nothing polled them; they must not pile up
        // into the next test.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Takes a device up to the point where only focus and Acquire are missing. bufferSize counts
    // records, not bytes. The fixture keeps the reference and releases it in TearDown, so callers
    // must not.
    IDirectInputDevice8A* makeDevice(const GUID& kind, const DIDATAFORMAT& format, DWORD bufferSize)
    {
        IDirectInputDevice8A* device = nullptr;
        EXPECT_EQ(input->CreateDevice(kind, &device, nullptr), DI_OK);
        EXPECT_EQ(device->SetDataFormat(&format), DI_OK);
        EXPECT_EQ(device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        DIPROPDWORD property = {};
        // dwSize covers the whole property, dwHeaderSize its header alone. With DIPH_DEVICE the
        // setting applies to the device as a whole, and dwObj stays 0.
        property.diph.dwSize = sizeof property;
        property.diph.dwHeaderSize = sizeof property.diph;
        property.diph.dwHow = DIPH_DEVICE;
        property.dwData = bufferSize;
        EXPECT_EQ(device->SetProperty(DIPROP_BUFFERSIZE, &property.diph), DI_OK);
        devices.push_back(device);
        return device;
    }

    // Reads everything buffered; the result code goes to *result.
    std::vector<Record> read(IDirectInputDevice8A* device, DWORD max, HRESULT* result = nullptr)
    {
        std::vector<DIDEVICEOBJECTDATA> data(max);
        // Goes in as the room in data and comes back as the number of records written, which is
        // what bounds the loop below.
        DWORD count = max;
        // Flags of 0 remove the records from the buffer as they are read, so a second read sees
        // only newer ones.
        HRESULT hr = device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data.data(), &count, 0);
        if (result)
            *result = hr;
        std::vector<Record> records;
        for (DWORD i = 0; i < count; ++i)
            records.push_back(Record{data[i].dwOfs, data[i].dwData});
        return records;
    }

    HWND window = nullptr;
    IDirectInput8A* input = nullptr;
    std::vector<IDirectInputDevice8A*> devices;
};

TEST_F(DirectInputTest, ForegroundKeyboardBuffersScanCodesWithoutRepeats)
{
    IDirectInputDevice8A* keyboard = makeDevice(GUID_SysKeyboard, c_dfDIKeyboard, 16);
    // In the background a foreground device cannot be acquired.
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);

    pushKey(window, SDL_SCANCODE_LCTRL, true);
    pushKey(window, SDL_SCANCODE_A, true);
    pushKey(window, SDL_SCANCODE_A, true, true);
    pushKey(window, SDL_SCANCODE_A, false);
    pushKey(window, SDL_SCANCODE_LCTRL, false);
    HRESULT result = E_FAIL;
    // Five events give four records: the repeated A press adds none. 0x80 marks a press and 0 a
    // release.
    std::vector<Record> expected = {{DIK_LCONTROL, 0x80}, {DIK_A, 0x80}, {DIK_A, 0}, {DIK_LCONTROL, 0}};
    EXPECT_EQ(read(keyboard, 16, &result), expected);
    EXPECT_EQ(result, DI_OK);
    EXPECT_TRUE(read(keyboard, 16).empty());
}

// The expected codes are written as numbers, so a wrong DIK constant cannot hide a wrong mapping.
// Keys of the extended block have 128 added to the plain code: right Ctrl is 29 + 128 = 157,
// keypad Enter 28 + 128 = 156.
TEST_F(DirectInputTest, ScanCodeTable)
{
    struct Case {
        SDL_Scancode sdl;
        DWORD dik;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_1, 2},        {SDL_SCANCODE_0, 11},     {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_SPACE, 57},     {SDL_SCANCODE_F5, 63},      {SDL_SCANCODE_F11, 87},   {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},  {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_HOME, 199},
        {SDL_SCANCODE_PAGEUP, 201},   {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_LGUI, 219},
    };
    IDirectInputDevice8A* keyboard = makeDevice(GUID_SysKeyboard, c_dfDIKeyboard, 64);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    for (const Case& c : cases) {
        pushKey(window, c.sdl, true);
        // Room for four records though one is expected, so a stray extra record shows up in the
        // size check.
        std::vector<Record> records = read(keyboard, 4);
        ASSERT_EQ(records.size(), 1u) << c.sdl;
        EXPECT_EQ(records[0].offset, c.dik) << SDL_GetScancodeName(c.sdl);
        pushKey(window, c.sdl, false);
        // Drains the release, so that the next key's read starts with its own press.
        read(keyboard, 4);
    }
}

TEST_F(DirectInputTest, OverflowKeepsTheOldestEventsAndTheStateStaysTrue)
{
    IDirectInputDevice8A* keyboard = makeDevice(GUID_SysKeyboard, c_dfDIKeyboard, 4);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    const SDL_Scancode keys[] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E};
    for (SDL_Scancode key : keys)
        pushKey(window, key, true);
    for (SDL_Scancode key : keys)
        pushKey(window, key, false);
    HRESULT result = E_FAIL;
    // Six events meet a buffer of four: three presses and the release of Q fit, the releases of W
    // and E are dropped.
    std::vector<Record> expected = {{DIK_Q, 0x80}, {DIK_W, 0x80}, {DIK_E, 0x80}, {DIK_Q, 0}};
    // Asks for 16, so the limit seen is the device's buffer and not the reader's. The kept records
    // still arrive along with the overflow code.
    EXPECT_EQ(read(keyboard, 16, &result), expected);
    EXPECT_EQ(result, DI_BUFFEROVERFLOW);
    // The lost releases are in the state: no key is held.
    BYTE state[256] = {};
    ASSERT_EQ(keyboard->GetDeviceState(sizeof state, state), DI_OK);
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(state[code], 0) << code;
    // The overflow is reported once.
    read(keyboard, 16, &result);
    EXPECT_EQ(result, DI_OK);
}

TEST_F(DirectInputTest, LosingTheFocusLosesTheInputOnce)
{
    IDirectInputDevice8A* keyboard = makeDevice(GUID_SysKeyboard, c_dfDIKeyboard, 16);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    pushKey(window, SDL_SCANCODE_LSHIFT, true);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    // Typed into another window: not seen.
    pushKey(window, SDL_SCANCODE_LSHIFT, false);
    HRESULT result = E_FAIL;
    // The Shift press buffered before the loss is not handed out either.
    EXPECT_TRUE(read(keyboard, 16, &result).empty());
    EXPECT_EQ(result, DIERR_INPUTLOST);
    read(keyboard, 16, &result);
    EXPECT_EQ(result, DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    BYTE state[256] = {};
    ASSERT_EQ(keyboard->GetDeviceState(sizeof state, state), DI_OK);
    // Shift was down when the focus went and its release was never seen; acquiring again must not
    // leave it stuck.
    EXPECT_EQ(state[DIK_LSHIFT], 0);
}

TEST_F(DirectInputTest, DisabledWindowTakesNoInput)
{
    IDirectInputDevice8A* keyboard = makeDevice(GUID_SysKeyboard, c_dfDIKeyboard, 16);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    EnableWindow(window, FALSE);
    pushKey(window, SDL_SCANCODE_B, true);
    EXPECT_TRUE(read(keyboard, 16).empty());
    EnableWindow(window, TRUE);
    pushKey(window, SDL_SCANCODE_B, false);
    // The press made while disabled is dropped, not held back for later. The device stays
    // acquired, so the release after enabling is recorded on its own.
    std::vector<Record> expected = {{DIK_B, 0}};
    EXPECT_EQ(read(keyboard, 16), expected);
}

TEST_F(DirectInputTest, MouseReportsAxesWheelAndButtons)
{
    IDirectInputDevice8A* mouse = makeDevice(GUID_SysMouse, c_dfDIMouse, 64);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    const Uint32 id = SDL_GetWindowID(Win32Shim_GetSDLWindow(window));
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = id;
    event.motion.xrel = 3;
    event.motion.yrel = -2;
    SDL_PushEvent(&event);
    event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = id;
    // One notch towards the user; DirectInput counts 120 per notch, hence the -120 below.
    event.wheel.y = -1;
    SDL_PushEvent(&event);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        // In DirectInput's button order. SDL numbers the middle button 2 and the right one 3, so
        // passing its numbers straight through would swap the last two.
        for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE}) {
            event = {};
            event.type = type;
            event.button.windowID = id;
            event.button.button = button;
            SDL_PushEvent(&event);
        }
    }
    // One motion event becomes two records, X before Y. Negative steps travel in the unsigned
    // dwData as two's complement.
    std::vector<Record> expected = {
        {DIMOFS_X, 3},
        {DIMOFS_Y, static_cast<DWORD>(-2)},
        {DIMOFS_Z, static_cast<DWORD>(-120)},
        {DIMOFS_BUTTON0, 0x80},
        {DIMOFS_BUTTON1, 0x80},
        {DIMOFS_BUTTON2, 0x80},
        {DIMOFS_BUTTON0, 0},
        {DIMOFS_BUTTON1, 0},
        {DIMOFS_BUTTON2, 0},
    };
    EXPECT_EQ(read(mouse, 64), expected);
    DIMOUSESTATE state = {};
    // Reading the buffer has not used up the movement: the state still holds the full sums.
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 3);
    EXPECT_EQ(state.lY, -2);
    EXPECT_EQ(state.lZ, -120);
    EXPECT_EQ(state.rgbButtons[0], 0);
}

// SDL calls the event watch on whichever thread pushes an event: a thread
// other than the one reading the devices must hand over every event whole
// and in order.
TEST_F(DirectInputTest, EventsPushedOnAnotherThreadReachTheReaderWholeAndInOrder)
{
    constexpr int kPresses = 500;
    // Room for 2000 records, while the test makes 1000 for keys and 500 for motion, so a slow
    // reader cannot cause an overflow.
    IDirectInputDevice8A* keyboard = makeDevice(GUID_SysKeyboard, c_dfDIKeyboard, 4 * kPresses);
    IDirectInputDevice8A* mouse = makeDevice(GUID_SysMouse, c_dfDIMouse, 4 * kPresses);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    const Uint32 id = SDL_GetWindowID(Win32Shim_GetSDLWindow(window));
    std::atomic<bool> done{false};
    std::thread pusher([&] {
        for (int i = 0; i < kPresses; ++i) {
            // Alternating keys make a lost or swapped pair visible in the final comparison.
            SDL_Scancode key = (i % 2) ? SDL_SCANCODE_A : SDL_SCANCODE_S;
            pushKey(window, key, true);
            SDL_Event motion = {};
            motion.type = SDL_MOUSEMOTION;
            motion.motion.windowID = id;
            motion.motion.xrel = 1;
            SDL_PushEvent(&motion);
            pushKey(window, key, false);
            // SDL's queue is bounded; the reader does not drain it.
            if (i % 100 == 99)
                SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        }
        done.store(true, std::memory_order_release);
    });
    std::vector<Record> keys;
    long moved = 0;
    BYTE state[256] = {};
    // A lost event then ends in a failed size check instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (keys.size() < 2u * kPresses && std::chrono::steady_clock::now() < deadline) {
        // The main thread may switch the window's input meanwhile (a pop-up).
        EnableWindow(window, TRUE);
        HRESULT result = E_FAIL;
        std::vector<Record> batch = read(keyboard, 64, &result);
        EXPECT_EQ(result, DI_OK);
        keys.insert(keys.end(), batch.begin(), batch.end());
        EXPECT_EQ(keyboard->GetDeviceState(sizeof state, state), DI_OK);
        DIMOUSESTATE mouseState = {};
        EXPECT_EQ(mouse->GetDeviceState(sizeof mouseState, &mouseState), DI_OK);
        // lX is the movement since the previous GetDeviceState, so the parts have to be added up.
        moved += mouseState.lX;
        read(mouse, 64);
    }
    pusher.join();
    EXPECT_TRUE(done.load(std::memory_order_acquire));
    DIMOUSESTATE mouseState = {};
    EXPECT_EQ(mouse->GetDeviceState(sizeof mouseState, &mouseState), DI_OK);
    // Counts whatever arrived after the loop's last look, now that the pusher has finished.
    moved += mouseState.lX;
    // Must stop the test on a mismatch, since the loop below indexes all 1000 records.
    ASSERT_EQ(keys.size(), 2u * kPresses);
    for (int i = 0; i < kPresses; ++i) {
        // Press i sits at 2i and its release at 2i + 1: for i = 3, A goes down at 6 and up at 7.
        DWORD code = (i % 2) ? DIK_A : DIK_S;
        EXPECT_EQ(keys[2 * i], (Record{code, 0x80})) << i;
        EXPECT_EQ(keys[2 * i + 1], (Record{code, 0})) << i;
    }
    EXPECT_EQ(moved, kPresses);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof state, state), DI_OK);
    EXPECT_EQ(state[DIK_A], 0);
    EXPECT_EQ(state[DIK_S], 0);
}

TEST_F(DirectInputTest, RefusesWhatTheEngineNeverAsksFor)
{
    IDirectInputDevice8A* device = nullptr;
    // Made without makeDevice, which would already have set a format and a cooperative level.
    EXPECT_EQ(input->CreateDevice(GUID_SysKeyboard, &device, nullptr), DI_OK);
    devices.push_back(device);
    EXPECT_EQ(device->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
    // Refused because neither exclusive nor non-exclusive access is named.
    EXPECT_EQ(device->SetCooperativeLevel(window, DISCL_FOREGROUND), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);
    // Without a format the device cannot be acquired.
    EXPECT_EQ(device->Acquire(), DIERR_INVALIDPARAM);
    void* other = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &other, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(other, nullptr);
}

}  // namespace
