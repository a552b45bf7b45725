#include "platform/window/Win32Stage.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "core/ScriptNumber.h"
#include "platform/win32/Win32Platform.h"
#include "win32/Imm.h"
#include "win32/WinBase.h"
#include "win32/WinNls.h"

namespace {

constexpr int kProgramIconResource = 101;
constexpr LONG kMinimumTrackSize = 100;
constexpr int kInputMargin = 20;

std::chrono::nanoseconds threadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

Win32Stage::Win32Stage()
{
    autoDispose = false;
}

Win32Stage::~Win32Stage()
{
    // A loop ended without closing the window (test switches, errors) must
    // not leave a window whose procedure points at a deleted stage.
    closeWindow();
    destroyClosedWindow();
    for (auto& entry : cursors)
        DestroyCursor(entry.second);
    cursors.clear();
    Win32Platform& platform = Win32Platform::shared();
    platform.setMainWindow(nullptr, nullptr);
}

void Win32Stage::createWindow()
{
    width = 800.0f;
    height = 600.0f;
    fullScreen = false;
    if (!moduleInstance) {
        moduleInstance = GetModuleHandleA(nullptr);
        if (!moduleInstance)
            throw std::runtime_error("GetModuleHandle Failed");
    }
    if (window)
        return;
    destroyClosedWindow();

    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &Win32Stage::stageWindowProc;
    windowClass.hInstance = moduleInstance;
    windowClass.hIcon = LoadIconA(moduleInstance, MAKEINTRESOURCEA(kProgramIconResource));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetStockObject(BLACK_BRUSH);
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExA(&windowClass))
        throw std::runtime_error("RegisterClass Failed");

    DWORD style = fullScreen ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    RECT outer = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRect(&outer, style, FALSE);
    int outerWidth = outer.right - outer.left;
    int outerHeight = outer.bottom - outer.top;
    int left = (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2;
    x = static_cast<float>(left);
    y = static_cast<float>(top);

    window = CreateWindowExA(0, kWindowClass, "QX", style, left, top, outerWidth, outerHeight, nullptr, nullptr,
                             moduleInstance, this);
    if (!window) {
        UnregisterClassA(kWindowClass, moduleInstance);
        throw std::runtime_error("CreateWindow Failed");
    }
    Win32Platform::shared().setMainWindow(this, window);
    ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
}

LRESULT CALLBACK Win32Stage::stageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    auto* stage = reinterpret_cast<Win32Stage*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!stage)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    return stage->handleMessage(hwnd, message, wParam, lParam);
}

LRESULT Win32Stage::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOVE: {
        RECT rect;
        if (GetWindowRect(hwnd, &rect) && (rect.left != x || rect.top != y)) {
            x = static_cast<float>(rect.left);
            y = static_cast<float>(rect.top);
            raise(QXEvent::MOVE);
        }
        break;
    }
    case WM_SIZE: {
        RECT rect;
        if (GetClientRect(hwnd, &rect)) {
            float w = static_cast<float>(rect.right - rect.left);
            float h = static_cast<float>(rect.bottom - rect.top);
            if (w != width || h != height) {
                width = w;
                height = h;
                raise(QXEvent::RESIZE);
            }
        }
        break;
    }
    case WM_ACTIVATE: {
        bool nowActive = LOWORD(wParam) != 0;
        if (nowActive != active) {
            active = nowActive;
            raise(nowActive ? QXEvent::ACTIVATE : QXEvent::DEACTIVATE);
        }
        break;
    }
    case WM_CLOSE:
        dispose();
        return 0;
    case WM_SETCURSOR:
        if (currentCursor && LOWORD(lParam) == HTCLIENT) {
            SetCursor(currentCursor);
            return TRUE;
        }
        break;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = kMinimumTrackSize;
        info->ptMinTrackSize.y = kMinimumTrackSize;
        break;
    }
    case WM_KEYDOWN:
        mSystemKeyText = false;
        break;
    case WM_CHAR: {
        char c = static_cast<char>(LOBYTE(wParam));
        // The text of a key pressed with Alt is a system character, which
        // types nothing; the input method's results (long parameter 1) are
        // never a key's own text.
        if (mSystemKeyText && lParam != 1)
            return 0;
        // The input method sends a double-byte character as its two bytes:
        // a lead byte waits for the byte after it, whose value may be below
        // 0x80 (the code page's second bytes start at 0x40).
        const bool fromIme = lParam == 1;
        if (fromIme && !mCharBuffer[0] && IsDBCSLeadByte(static_cast<BYTE>(c))) {
            mCharBuffer[0] = c;
        } else {
            if (fromIme && mCharBuffer[0])
                mCharBuffer[1] = c;
            else
                mCharBuffer[0] = c;
            raise(QXEvent::CHAR, mCharBuffer);
            mCharBuffer[0] = mCharBuffer[1] = mCharBuffer[2] = 0;
        }
        break;
    }
    case WM_SYSKEYDOWN:
        // System keys (Alt, F10, Alt+F4) do nothing, and the text the
        // desktop reports for them (Alt+A's "a") is not typed: it is dropped
        // until the next key that is not a system key.
        mSystemKeyText = true;
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void Win32Stage::raise(int type, void* data)
{
    QXEvent event(this, type);
    event.data = data;
    dispatch(&event);
}

void Win32Stage::pumpMessages()
{
    // SDL ends a poll at the mark it queues when it reads the display, so
    // what arrives meanwhile already waits for the next frame; but up to
    // 65,535 events may be waiting, each handed to the game's listeners, and
    // a flood of input (or of events another client sends to the window)
    // would hold the frame for as long as they all take. The budget is the
    // thread's own time, not the clock's: a pump merely kept from its core by
    // other processes has not done that work, and stopping it would leave
    // the few messages of a quiet frame for the next one.
    const auto started = threadTime();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (threadTime() - started >= kPumpBudget)
            break;
    }
}

void Win32Stage::closeWindow()
{
    if (!window)
        return;
    HWND old = window;
    window = nullptr;
    // Messages sent from now on must not reach this stage.
    SetWindowLongPtrA(old, GWLP_USERDATA, 0);
    // The device drawing into the window lets go of it only when the
    // application tears down (after this call, often from a script or the
    // window's own close message): until then the window is hidden, not
    // destroyed, so the device never reaches a window that has gone.
    ShowWindow(old, SW_HIDE);
    mClosedWindow = old;
}

void Win32Stage::destroyClosedWindow()
{
    if (!mClosedWindow)
        return;
    DestroyWindow(mClosedWindow);
    mClosedWindow = nullptr;
    // Unregistering lets a later stage in the same process register again.
    UnregisterClassA(kWindowClass, GetModuleHandleA(nullptr));
}

void Win32Stage::dispose()
{
    closeWindow();
    for (auto& entry : cursors)
        DestroyCursor(entry.second);
    cursors.clear();
    currentCursor = nullptr;
    moduleInstance = nullptr;
    closed = true;
    Win32Platform::shared().setMainWindow(this, nullptr);
}

void Win32Stage::getCursorPosition(QXPoint* out)
{
    if (!out)
        return;
    POINT point = {0, 0};
    GetCursorPos(&point);
    ScreenToClient(window, &point);
    out->x = static_cast<float>(point.x);
    out->y = static_cast<float>(point.y);
}

void Win32Stage::lockCursor(QXRectangle* rect)
{
    if (!rect) {
        ClipCursor(nullptr);
        return;
    }
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    // The rectangle is a script's: its edges saturate to the screen's
    // integer range (NaN gives 0) rather than wrapping.
    const double left = static_cast<double>(origin.x) + rect->x;
    const double top = static_cast<double>(origin.y) + rect->y;
    RECT area = {ScriptNumber::toInteger<LONG>(left), ScriptNumber::toInteger<LONG>(top),
                 ScriptNumber::toInteger<LONG>(left + rect->width), ScriptNumber::toInteger<LONG>(top + rect->height)};
    ClipCursor(&area);
}

void Win32Stage::showCursor(bool show)
{
    if (show == mLastShowCursor)
        return;
    mLastShowCursor = show;
    ShowCursor(show ? TRUE : FALSE);
}

void Win32Stage::setCursor(const char* file)
{
    if (!file)
        return;
    auto it = cursors.find(file);
    if (it != cursors.end()) {
        currentCursor = it->second;
    } else {
        HCURSOR cursor = LoadCursorFromFileA(file);
        if (!cursor)
            return;
        cursors[file] = cursor;
        currentCursor = cursor;
    }
    SetCursor(currentCursor);
}

void Win32Stage::setPosition(int px, int py)
{
    // X11 keeps window coordinates in 16 bits, and the rectangle's right
    // and bottom edges are the position plus the size.
    px = std::clamp(px, -kMaxCoordinate, kMaxCoordinate);
    py = std::clamp(py, -kMaxCoordinate, kMaxCoordinate);
    if (static_cast<float>(px) == x && static_cast<float>(py) == y)
        return;
    x = static_cast<float>(px);
    y = static_cast<float>(py);
    raise(QXEvent::MOVE);
    RECT rect;
    if (GetWindowRect(window, &rect) && (rect.left != px || rect.top != py)) {
        UINT flags = visible ? (SWP_NOSIZE | SWP_NOZORDER) : 0;
        SetWindowPos(window, nullptr, px, py, ScriptNumber::toInteger<int>(width), ScriptNumber::toInteger<int>(height),
                     flags);
    }
}

void Win32Stage::setSize(int w, int h)
{
    if (static_cast<float>(w) == width && static_cast<float>(h) == height)
        return;
    if (w == -1 && h == -1) {
        ShowWindow(window, visible ? SW_SHOWMAXIMIZED : SW_HIDE);
        return;
    }
    // The back buffer follows the window: no side above what a device
    // surface can be, and none below the least size the window keeps
    // (WM_GETMINMAXINFO), so that the stage never claims a size the window
    // refused. Whatever else the window system decides is read back below.
    w = std::clamp(w, static_cast<int>(kMinimumTrackSize), kMaxSide);
    h = std::clamp(h, static_cast<int>(kMinimumTrackSize), kMaxSide);
    if (static_cast<float>(w) == width && static_cast<float>(h) == height)
        return;
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    raise(QXEvent::RESIZE);
    ShowWindow(window, visible ? SW_SHOWNORMAL : SW_HIDE);

    RECT outer = {0, 0, w, h};
    AdjustWindowRect(&outer, fullScreen ? WS_POPUP : WS_OVERLAPPEDWINDOW, FALSE);
    int outerWidth = outer.right - outer.left;
    int outerHeight = outer.bottom - outer.top;
    int left = (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2;
    if (static_cast<float>(left) != x || static_cast<float>(top) != y) {
        x = static_cast<float>(left);
        y = static_cast<float>(top);
        raise(QXEvent::MOVE);
    }
    MoveWindow(window, left, top, outerWidth, outerHeight, TRUE);
    // The window reports a size only when its own changes: one it refused
    // (or bounded otherwise) leaves the stage with the size asked for.
    RECT client;
    if (window && GetClientRect(window, &client)) {
        float realWidth = static_cast<float>(client.right - client.left);
        float realHeight = static_cast<float>(client.bottom - client.top);
        if (realWidth != width || realHeight != height) {
            width = realWidth;
            height = realHeight;
            raise(QXEvent::RESIZE);
        }
    }
}

void Win32Stage::setWidth(float value)
{
    setSize(ScriptNumber::toInteger<int>(value), ScriptNumber::toInteger<int>(height));
}

void Win32Stage::setHeight(float value)
{
    setSize(ScriptNumber::toInteger<int>(width), ScriptNumber::toInteger<int>(value));
}

namespace {

float renderSide(float side)
{
    return static_cast<float>(std::clamp(ScriptNumber::toInteger<int>(side), 0, Win32Stage::kMaxSide));
}

}  // namespace

float Win32Stage::getRenderWidth()
{
    return renderSide(width);
}

float Win32Stage::getRenderHeight()
{
    return renderSide(height);
}

void Win32Stage::setFullScreen(bool on)
{
    if (!visible || on == fullScreen)
        return;
    int left = 0, top = 0, outerWidth = 0, outerHeight = 0;
    if (on) {
        windowedWidth = static_cast<int>(width);
        windowedHeight = static_cast<int>(height);
        SetWindowLongPtrA(window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
        outerWidth = GetSystemMetrics(SM_CXSCREEN);
        outerHeight = GetSystemMetrics(SM_CYSCREEN);
    } else {
        SetWindowLongPtrA(window, GWL_STYLE, static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        RECT outer = {0, 0, windowedWidth, windowedHeight};
        AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
        outerWidth = outer.right - outer.left;
        outerHeight = outer.bottom - outer.top;
        left = (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2;
        top = (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2;
    }
    // The WM_MOVE and WM_SIZE this causes raise MOVE and RESIZE before FULLSCREEN.
    SetWindowPos(window, nullptr, left, top, outerWidth, outerHeight, SWP_SHOWWINDOW);
    fullScreen = on;
    raise(QXEvent::FULLSCREEN);
}

void Win32Stage::setVisible(bool value)
{
    if (value == visible)
        return;
    visible = value;
    ShowWindow(window, value ? SW_SHOW : SW_HIDE);
    raise(QXEvent::VISIBLE);
}

void Win32Stage::setTitle(const char* text)
{
    SetWindowTextA(window, text ? text : "");
}

void Win32Stage::setInputPosition(int px, int py)
{
    if (!window)
        return;
    HIMC context = ImmGetContext(window);
    if (!context)
        return;
    COMPOSITIONFORM form = {};
    form.dwStyle = CFS_POINT;
    // In 64 bits: the margin taken from the smallest size would wrap.
    const auto inside = [](int p, float size) {
        const int64_t last = static_cast<int64_t>(ScriptNumber::toInteger<int>(size)) - kInputMargin;
        return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(p, last)));
    };
    form.ptCurrentPos.x = inside(px, width);
    form.ptCurrentPos.y = inside(py, height);
    ImmSetCompositionWindow(context, &form);
    ImmReleaseContext(window, context);
}
