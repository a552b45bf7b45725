// The Direct3D 9 device drawing into a hidden window: what pixel tests draw
// through and read back from. A test binary makes one and shares it, since a
// device per test would cost more than the tests.
#pragma once

#include <memory>
#include <string>

#include "tests/support/OffscreenWindow.h"

class DirectX9Context;
class QXRenderWindow;

class OffscreenDevice {
public:
    OffscreenDevice();
    OffscreenDevice(const OffscreenDevice&) = delete;
    OffscreenDevice& operator=(const OffscreenDevice&) = delete;
    ~OffscreenDevice();

    // False with the reason in getError() when no window opens.
    bool openWindow(const char* title, int width, int height);
    // The device over the window's stage, which the caller makes on
    // getHandle() and keeps until closeDevice. False with the device's
    // reason in getError().
    bool createDevice(QXRenderWindow* stage);
    // Disposes the programs and declarations the caches made on the device,
    // then the device. The window stays open.
    void closeDevice();
    // closeDevice, then the window.
    void close();

    DirectX9Context* getContext() const { return mContext.get(); }
    HWND getHandle() const { return mWindow.getHandle(); }
    const std::string& getError() const { return mError; }

private:
    OffscreenWindow mWindow;
    std::unique_ptr<DirectX9Context> mContext;
    std::string mError;
};
