// Present on a real X server: which frame the window shows, read from the
// window itself with XGetImage. Present hands a frame to the driver and the
// swap that puts it on screen waits for the next use of the window; every
// frame must still reach the window, once, in the order presented.
#include <gtest/gtest.h>

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "d3d9/D3D9Shim.h"
#include "tests/support/OffscreenWindow.h"

namespace {

constexpr int kWindowSize = 64;
constexpr std::uint32_t kBlack = 0x000000u, kRed = 0xFF0000u, kGreen = 0x00FF00u;

// Public: the cases' steps reach the device through the fixture.
class PresentWindowTest : public testing::Test {
public:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on an X server (ctest starts Xvfb)";
        ASSERT_TRUE(mWindow.open("present", kWindowSize, kWindowSize)) << mWindow.getError();
        SDL_ShowWindow(mWindow.getWindow());
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(mWindow.getWindow(), &info)) << SDL_GetError();
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11) << "SDL_VIDEODRIVER=x11 is needed";
        mDisplay = info.info.x11.display;
        mXWindow = info.info.x11.window;
        // XGetImage needs the window mapped.
        XWindowAttributes attributes{};
        for (int i = 0; i < 200; ++i) {
            SDL_PumpEvents();
            XSync(mDisplay, False);
            XGetWindowAttributes(mDisplay, mXWindow, &attributes);
            if (attributes.map_state == IsViewable)
                break;
            SDL_Delay(10);
        }
        ASSERT_EQ(attributes.map_state, IsViewable);
        mD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(mD3D, nullptr);
        ASSERT_EQ(createDevice(), D3D_OK);
    }

    void TearDown() override
    {
        if (mDevice)
            mDevice->Release();
        if (mD3D)
            mD3D->Release();
        mWindow.close();
    }

    HRESULT createDevice()
    {
        mParams = {};
        mParams.Windowed = TRUE;
        mParams.hDeviceWindow = mWindow.getHandle();
        mParams.BackBufferWidth = kWindowSize;
        mParams.BackBufferHeight = kWindowSize;
        mParams.EnableAutoDepthStencil = TRUE;
        mParams.AutoDepthStencilFormat = D3DFMT_D24S8;
        return mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mWindow.getHandle(),
                                  D3DCREATE_HARDWARE_VERTEXPROCESSING, &mParams, &mDevice);
    }

    // A frame of one colour over the whole back buffer.
    void presentFrame(std::uint32_t colour)
    {
        ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
        ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | colour, 1.0f, 0),
                  D3D_OK);
        ASSERT_EQ(mDevice->EndScene(), D3D_OK);
        ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }

    // What the X server shows in the window's corners and centre: one
    // colour, or a description of the disagreement.
    std::string shown(int width = kWindowSize, int height = kWindowSize)
    {
        XSync(mDisplay, False);
        XImage* image = XGetImage(mDisplay, mXWindow, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            return "no image";
        const int points[][2] = {
            {0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}, {width / 2, height / 2}};
        std::vector<unsigned long> seen;
        for (const auto& p : points)
            seen.push_back(XGetPixel(image, p[0], p[1]) & 0xFFFFFFu);
        XDestroyImage(image);
        for (unsigned long pixel : seen)
            if (pixel != seen[0])
                return "mixed";
        return name(std::uint32_t(seen[0]));
    }

    static std::string name(std::uint32_t colour)
    {
        switch (colour) {
        case kBlack:
            return "black";
        case kRed:
            return "red";
        case kGreen:
            return "green";
        default: {
            char text[16];
            std::snprintf(text, sizeof text, "%06x", colour);
            return text;
        }
        }
    }

    std::vector<std::uint32_t> readBackBuffer(UINT width, UINT height)
    {
        std::vector<std::uint32_t> pixels;
        IDirect3DSurface9* backBuffer = nullptr;
        IDirect3DTexture9* copy = nullptr;
        IDirect3DSurface9* level = nullptr;
        if (mDevice->GetRenderTarget(0, &backBuffer) != D3D_OK)
            return pixels;
        if (mDevice->CreateTexture(width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                   nullptr) == D3D_OK) {
            copy->GetSurfaceLevel(0, &level);
            if (mDevice->GetRenderTargetData(backBuffer, level) == D3D_OK) {
                D3DLOCKED_RECT locked{};
                level->LockRect(&locked, nullptr, 0);
                const auto* row = static_cast<const std::uint32_t*>(locked.pBits);
                pixels.assign(row, row + width);
                level->UnlockRect();
            }
            level->Release();
            copy->Release();
        }
        backBuffer->Release();
        return pixels;
    }

    OffscreenWindow mWindow;
    Display* mDisplay = nullptr;
    Window mXWindow = 0;
    IDirect3D9* mD3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    D3DPRESENT_PARAMETERS mParams{};
};

// Each case presents a black frame and shows it, presents a red one, and
// then does what must bring the red frame to the window before it goes on;
// a green frame after it must follow it there.
TEST_F(PresentWindowTest, EachPresentedFrameReachesTheWindowInOrder)
{
    struct Case {
        const char* name;
        // Back buffer size: the window's own (drawn straight into the window)
        // or smaller (drawn offscreen and scaled by Present's copy).
        UINT backBuffer;
        // Done after the red frame's Present; afterwards the window must show it.
        std::function<void(PresentWindowTest&)> next;
        // The device is gone afterwards: no green frame follows.
        bool releases;
    };
    const Case cases[] = {
        {"the next frame's BeginScene", 64, [](PresentWindowTest& t) { t.mDevice->BeginScene(); }, false},
        {"the next frame's BeginScene, scaled", 32, [](PresentWindowTest& t) { t.mDevice->BeginScene(); }, false},
        {"a clear outside a scene", 64,
         [](PresentWindowTest& t) { t.mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0); }, false},
        {"the next Present, nothing drawn", 64,
         [](PresentWindowTest& t) { t.mDevice->Present(nullptr, nullptr, nullptr, nullptr); }, false},
        {"the next Present, drawn offscreen", 32,
         [](PresentWindowTest& t) {
             t.mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
             t.mDevice->Present(nullptr, nullptr, nullptr, nullptr);
         },
         false},
        {"a read-back of the back buffer", 64,
         [](PresentWindowTest& t) {
             // The read-back still sees the frame it follows.
             const std::vector<std::uint32_t> row = t.readBackBuffer(kWindowSize, kWindowSize);
             ASSERT_FALSE(row.empty());
             EXPECT_EQ(row[0], 0xFF000000u | kRed);
             EXPECT_EQ(row[kWindowSize - 1], 0xFF000000u | kRed);
         },
         false},
        {"a reset", 64, [](PresentWindowTest& t) { t.mDevice->Reset(&t.mParams); }, false},
        {"the frame loop's call before it sleeps", 64,
         [](PresentWindowTest& t) { D3D9Shim_ShowPresentedFrame(t.mDevice); }, false},
        {"the device's release", 64,
         [](PresentWindowTest& t) {
             t.mDevice->Release();
             t.mDevice = nullptr;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!mDevice) {
            ASSERT_EQ(createDevice(), D3D_OK);
        }
        mParams.BackBufferWidth = mParams.BackBufferHeight = c.backBuffer;
        ASSERT_EQ(mDevice->Reset(&mParams), D3D_OK);
        presentFrame(kBlack);
        D3D9Shim_ShowPresentedFrame(mDevice);
        ASSERT_EQ(shown(), "black");
        presentFrame(kRed);
        // Present has only handed the frame over: the window shows the one
        // before until the frame is needed on screen.
        EXPECT_EQ(shown(), "black");
        c.next(*this);
        EXPECT_EQ(shown(), "red");
        if (c.releases)
            continue;
        // Whatever the step left open, the next frame starts cleanly.
        mDevice->EndScene();
        presentFrame(kGreen);
        D3D9Shim_ShowPresentedFrame(mDevice);
        EXPECT_EQ(shown(), "green");
    }
}

// A window made smaller while a frame waits to be shown: the reset to the
// new size puts the waiting frame on screen before the surfaces change, and
// the first frame at the new size follows it.
TEST_F(PresentWindowTest, AResizeShowsTheWaitingFrameFirst)
{
    presentFrame(kBlack);
    D3D9Shim_ShowPresentedFrame(mDevice);
    presentFrame(kRed);
    SDL_SetWindowSize(mWindow.getWindow(), 48, 48);
    for (int i = 0; i < 100; ++i) {
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(mWindow.getWindow(), &w, &h);
        if (w == 48 && h == 48)
            break;
        SDL_Delay(10);
    }
    mParams.BackBufferWidth = mParams.BackBufferHeight = 48;
    ASSERT_EQ(mDevice->Reset(&mParams), D3D_OK);
    EXPECT_EQ(shown(48, 48), "red");
    presentFrame(kGreen);
    D3D9Shim_ShowPresentedFrame(mDevice);
    EXPECT_EQ(shown(48, 48), "green");
}

}  // namespace
