/*
 * Entry points of the Direct3D 9 layer: a factory object that describes one adapter and creates
 * devices on SDL windows, followed by free functions that reach into a device. Direct3DCreate9
 * brings up SDL video before handing out the factory, because the display and window queries
 * depend on it. The D3D9Shim_ functions cast interface pointers to the GL classes without
 * checking, so they accept only objects this layer created. Null objects are answered with 0,
 * false or no action.
 */
#include "GLObjects.h"
#include "d3d9/D3D9Shim.h"
#include "win32/SdlWindowBridge.h"

#include <cstdio>

namespace d3d9gl {

namespace {

class GLDirect3D final : public RefCounted<IDirect3D9> {
public:
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !caps)
            return D3DERR_INVALIDCALL;
        // Only these fields are written; the others keep what the caller had in them.
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
        caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps->MaxTextureWidth = 16384;
        caps->MaxTextureHeight = 16384;
        caps->MaxSimultaneousTextures = 16;
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (adapter != D3DADAPTER_DEFAULT || !mode)
            return D3DERR_INVALIDCALL;
        SDL_DisplayMode display{};
        // A failed query is not reported: the caller gets 800x600 at 60 Hz and D3D_OK.
        if (SDL_GetCurrentDisplayMode(0, &display) != 0) {
            display.w = 800;
            display.h = 600;
            display.refresh_rate = 60;
        }
        mode->Width = UINT(display.w);
        mode->Height = UINT(display.h);
        mode->RefreshRate = UINT(display.refresh_rate);
        mode->Format = D3DFMT_X8R8G8B8;
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** device) override
    {
        if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !params || !device)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
        SDL_Window* sdlWindow = Win32Shim_GetSDLWindow(window);
        if (!sdlWindow)
            return D3DERR_INVALIDCALL;
        // Sizes are settled in a copy, which reaches the caller only once the device exists, so a
        // failed creation leaves params as they were.
        D3DPRESENT_PARAMETERS actual = *params;
        // One zero side replaces both: a request for 0x720 on a 1280x800 window becomes 1280x800.
        if (actual.BackBufferWidth == 0 || actual.BackBufferHeight == 0) {
            int w = 0, h = 0;
            SDL_GetWindowSize(sdlWindow, &w, &h);
            // Clamped while still signed, since a negative size would turn into a huge UINT.
            actual.BackBufferWidth = UINT(w > 0 ? w : 1);
            actual.BackBufferHeight = UINT(h > 0 ? h : 1);
        }
        GLDevice* created = nullptr;
        HRESULT result = GLDevice::create(sdlWindow, actual, &created);
        if (FAILED(result))
            return result;
        *params = actual;
        *device = created;
        return D3D_OK;
    }
};

}  // namespace

}  // namespace d3d9gl

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    // Video the host program has already started is used as it is.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "d3d9: SDL video: %s\n", SDL_GetError());
        return nullptr;
    }
    return new d3d9gl::GLDirect3D();
}

UINT D3D9Shim_GetDefaultPoolCount(IDirect3DDevice9* device)
{
    return device ? static_cast<d3d9gl::GLDevice*>(device)->defaultPoolCount() : 0;
}

void D3D9Shim_KeepObjectsOnReset(IDirect3DDevice9* device)
{
    if (device)
        static_cast<d3d9gl::GLDevice*>(device)->keepObjectsOnReset();
}

bool D3D9Shim_GetActiveUniforms(IDirect3DDevice9* device, IDirect3DVertexShader9* vertex, IDirect3DPixelShader9* pixel,
                                std::vector<std::string>* names)
{
    if (!device || !vertex || !pixel)
        return false;
    // The shader objects are only lent here; the interface objects keep owning them through their
    // unique_ptr.
    return static_cast<d3d9gl::GLDevice*>(device)->activeUniforms(
        static_cast<d3d9gl::GLVertexShader*>(vertex)->shader.get(),
        static_cast<d3d9gl::GLPixelShader*>(pixel)->shader.get(), names);
}

bool D3D9Shim_LinkProgram(IDirect3DDevice9* device, IDirect3DVertexShader9* vertex, IDirect3DPixelShader9* pixel)
{
    if (!device || !vertex || !pixel)
        return false;
    return static_cast<d3d9gl::GLDevice*>(device)->linkProgram(
        static_cast<d3d9gl::GLVertexShader*>(vertex)->shader.get(),
        static_cast<d3d9gl::GLPixelShader*>(pixel)->shader.get());
}

bool D3D9Shim_LinkAlphaTestProgram(IDirect3DDevice9* device, IDirect3DVertexShader9* vertex,
                                   IDirect3DPixelShader9* pixel)
{
    if (!device || !vertex || !pixel)
        return false;
    // The final true picks the pixel stage's alpha-test variant. Programs are keyed by that flag
    // too, so linking the plain pair does not prepare this one.
    return static_cast<d3d9gl::GLDevice*>(device)->linkProgram(
        static_cast<d3d9gl::GLVertexShader*>(vertex)->shader.get(),
        static_cast<d3d9gl::GLPixelShader*>(pixel)->shader.get(), true);
}

void D3D9Shim_ShowPresentedFrame(IDirect3DDevice9* device)
{
    // Does nothing unless a presented frame still awaits its swap.
    if (device)
        static_cast<d3d9gl::GLDevice*>(device)->showPresentedFrame();
}
