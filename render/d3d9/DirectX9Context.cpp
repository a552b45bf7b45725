/*
 * Drives a Direct3D 9 device: makes and resets it, creates its objects and turns the renderer's
 * state changes and draws into device calls. The BeginScene and first clear of a frame are held
 * back until something needs them on the device, so draws, target changes, read-backs and the
 * frame's end call releaseFrameStart first. Calls that would repeat what the device already holds
 * are skipped through mShadow and the bound-object records, which must be forgotten whenever the
 * device starts over. Texture objects begin without device storage; the upload methods give it to
 * them later.
 */
#include "render/d3d9/DirectX9Context.h"

#include "render/QXRenderError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/QXByteArray.h"
#include "core/QXColor.h"
#include "core/QXMatrix3D.h"
#include "core/QXRectangle.h"
#include "core/ScriptNumber.h"
#include "d3d9/D3D9Shim.h"
#include "render/QXATFHeader.h"
#include "render/QXBitmapData.h"
#include "render/QXRenderWindow.h"
#include "render/QXShaderConstants.h"
#include "render/d3d9/DeviceRelease.h"
#include "render/d3d9/DirectX9Declaration.h"
#include "render/d3d9/DirectX9IndexBuffer.h"
#include "render/d3d9/DirectX9Program.h"
#include "render/d3d9/DirectX9Texture.h"
#include "render/d3d9/DirectX9VertexBuffer.h"
#include "render/d3d9/DriverHeap.h"

namespace {

// Indexed by the renderer's own factor numbers, so the order is part of the interface: source 4
// with destination 5 gives SRCALPHA and INVSRCALPHA, the usual alpha blend. The index is not
// range-checked.
const D3DBLEND kBlendFactors[] = {
    D3DBLEND_ZERO,        D3DBLEND_ONE,       D3DBLEND_SRCCOLOR,     D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA,
    D3DBLEND_INVSRCALPHA, D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR, D3DBLEND_DESTALPHA,   D3DBLEND_INVDESTALPHA,
};

const D3DCULL kCullModes[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW, D3DCULL_FORCE_DWORD};

// Serves both the depth test and the stencil test. Entry 0 is ALWAYS, which lets every pixel
// through.
const D3DCMPFUNC kCompareModes[] = {
    D3DCMP_ALWAYS, D3DCMP_EQUAL,     D3DCMP_GREATER, D3DCMP_GREATEREQUAL,
    D3DCMP_LESS,   D3DCMP_LESSEQUAL, D3DCMP_NEVER,   D3DCMP_NOTEQUAL,
};

// The order is the renderer's numbering, not Direct3D's: 1 is REPLACE here, while the device's own
// enumeration has ZERO next after KEEP.
const D3DSTENCILOP kStencilOps[] = {
    D3DSTENCILOP_KEEP,    D3DSTENCILOP_REPLACE, D3DSTENCILOP_ZERO,    D3DSTENCILOP_INVERT,
    D3DSTENCILOP_INCRSAT, D3DSTENCILOP_INCR,    D3DSTENCILOP_DECRSAT, D3DSTENCILOP_DECR,
};

// Entries 0 to 3 are one to four floats; entry 4 packs four bytes into the space of one float.
const D3DDECLTYPE kElementFormats[] = {
    D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_UBYTE4,
};

// Indexed by the texture format number, which callers must keep between 0 and 2.
const D3DFORMAT kTextureFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT3};

// Render states travel as DWORDs, and the device reads the float ones by their bit pattern. A cast
// would convert the number instead: 1.0f must arrive as 0x3F800000, not as 1.
DWORD floatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Compiler messages go to standard error: a modal box would stop a headless
// run, and the frame loop cannot wait for a click.
void reportMessages(ID3DXBuffer*& messages)
{
    if (!messages)
        return;
    std::fprintf(stderr, "shader compiler: %.*s\n", static_cast<int>(messages->GetBufferSize()),
                 static_cast<const char*>(messages->GetBufferPointer()));
    // Also nulls the caller's pointer, so createProgram can hand the same variable to the second
    // compile.
    releaseDeviceObject(messages);
}

// Rows of 32-bit pixels, `width` to a row, into or out of a locked surface,
// whose rows lie Pitch bytes apart.
void copyRowsToLock(const D3DLOCKED_RECT& locked, const uint32_t* pixels, size_t width, size_t rows)
{
    // The copy goes row by row because Pitch may be larger than the row's own bytes. With width
    // 100 and a Pitch of 512, row 2 starts at byte 1024 of the surface but at pixel 200 of the
    // packed array, and 400 bytes are copied.
    for (size_t y = 0; y < rows; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, pixels + y * width, width * 4);
}

void copyRowsFromLock(const D3DLOCKED_RECT& locked, uint32_t* pixels, size_t width, size_t rows)
{
    for (size_t y = 0; y < rows; ++y)
        std::memcpy(pixels + y * width, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch, width * 4);
}

}  // namespace

// Elements gathered by addDeclarationElement until createDeclaration turns them into one
// declaration. The list is static, so all contexts share it and two declarations must not be
// gathered at the same time.
D3DVERTEXELEMENT9 DirectX9Context::pendingElements[8];
int DirectX9Context::pendingCount = 0;

DirectX9Context::DirectX9Context()
{
    instance = this;
}

DirectX9Context::~DirectX9Context()
{
    dispose();
}

// Each device pointer is null after its release, so a second call, such as the destructor's after
// an explicit one, releases none of them again. The surfaces go before the device that owns them,
// and the device before the Direct3D object.
void DirectX9Context::dispose()
{
    // What a frame held back goes with the device.
    mFrameStartHeld = mClearHeld = false;
    forgetQueueAndState();
    disposeAtlas();
    mShadow.forget();
    forgetBoundObjects();
    currentProgram = nullptr;
    releaseDeviceObject(depthSurface);
    releaseDeviceObject(backBuffer);
    releaseDeviceObject(device);
    releaseDeviceObject(direct3D);
    mKeepsObjects = false;
}

void DirectX9Context::createDevice(QXRenderWindow* stage)
{
    // Kept because window events and a lost device at the start of a frame reset without being
    // handed a window.
    mWindow = stage;
    keepDriverHeap();
    if (!direct3D) {
        if (!D3DXCheckVersion(D3D_SDK_VERSION, D3DX_SDK_VERSION))
            throw QXRenderError("D3DXCheckVersion Failed");
        direct3D = Direct3DCreate9(D3D_SDK_VERSION);
        if (!direct3D)
            throw QXRenderError("Direct3DCreate9 Failed");
    }
    // A second call keeps the existing device and fetches only the surfaces that are missing.
    if (!device) {
        mShadow.forget();
        forgetBoundObjects();
        direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
        direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &displayMode);
        // Vertex shaders run on the processor when the adapter has no hardware transform and
        // lighting.
        DWORD behaviour = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                          : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        std::memset(&presentParameters, 0, sizeof presentParameters);
        presentParameters.Windowed = TRUE;
        presentParameters.hDeviceWindow = stage->getRenderWindowHandle();
        presentParameters.BackBufferCount = 1;
        presentParameters.BackBufferWidth = static_cast<UINT>(stage->getRenderWidth());
        presentParameters.BackBufferHeight = static_cast<UINT>(stage->getRenderHeight());
        presentParameters.BackBufferFormat = displayMode.Format;
        presentParameters.EnableAutoDepthStencil = TRUE;
        presentParameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        presentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        // Present returns without waiting for the vertical blank, so nothing here paces the
        // frames.
        presentParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        presentParameters.MultiSampleType = D3DMULTISAMPLE_NONE;
        HRESULT result = direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, presentParameters.hDeviceWindow,
                                                behaviour, &presentParameters, &device);
        // A lost device at creation goes on through the reset, which needs a
        // device object: without one there is nothing to reset.
        if (result == D3DERR_DEVICELOST && device)
            resetDevice(stage);
        else if (FAILED(result) || !device)
            throw QXRenderError("D3D CreateDevice Failed");
        // Every reset decoded and uploaded again each texture shown (60 ms
        // a 2048 x 2048 picture, at every resize and every minimise) for a
        // device that loses nothing.
        D3D9Shim_KeepObjectsOnReset(device);
        mKeepsObjects = true;
    }
    // GetRenderTarget adds a reference that this class owns; dispose and resetDevice give it back.
    // The same holds for the depth surface below.
    if (!backBuffer && FAILED(device->GetRenderTarget(0, &backBuffer)))
        throw QXRenderError("D3D CreateDevice Failed");
    if (!depthSurface && FAILED(device->GetDepthStencilSurface(&depthSurface)))
        throw QXRenderError("D3D CreateDevice Failed");
    if (QXEventDispatcher* dispatcher = stage->getRenderDispatcher()) {
        dispatcher->addEventListener(QXEvent::RESIZE, QXFunction::fromMethod(this, &DirectX9Context::onStageChange));
        dispatcher->addEventListener(QXEvent::VISIBLE, QXFunction::fromMethod(this, &DirectX9Context::onStageChange));
    }
}

// A resize and a change of visibility take the same path: resetDevice reads the window's present
// size and visibility for itself.
void DirectX9Context::onStageChange(void* event)
{
    resetDevice(mWindow);
}

// Resizes the device to the window and brings it back after a loss. Listeners hear LOSTED first,
// so they can let go of device objects while the device still exists; then come the surfaces, the
// reset and the forgetting of all recorded state.
bool DirectX9Context::resetDevice(QXRenderWindow* stage)
{
    // A frame under way reached the device in its order before the reset.
    releaseFrameStart();
    // Queued images belong to the surfaces the reset throws away.
    forgetQueueAndState();
    QXEvent lost(this, QXEvent::LOSTED);
    dispatch(&lost);
    // Direct3D 9 refuses a Reset while references to the old back buffer or depth surface are
    // still held.
    releaseDeviceObject(depthSurface);
    releaseDeviceObject(backBuffer);
    // A hidden or empty window has nothing to size the buffers by. The surfaces stay null until a
    // later reset fetches them again, which is why users of backBuffer test it first.
    if (!stage || !device || !stage->isRenderVisible() || stage->getRenderWidth() == 0.0f ||
        stage->getRenderHeight() == 0.0f)
        return true;
    presentParameters.BackBufferWidth = static_cast<UINT>(stage->getRenderWidth());
    presentParameters.BackBufferHeight = static_cast<UINT>(stage->getRenderHeight());
    device->Reset(&presentParameters);
    // Reset's own result is not read; the cooperative level decides. A device still lost is asked
    // again, one ready for a reset is reset again, and success or any other error ends the loop.
    for (HRESULT level = device->TestCooperativeLevel(); FAILED(level);) {
        if (level == D3DERR_DEVICELOST)
            level = device->TestCooperativeLevel();
        else if (level == D3DERR_DEVICENOTRESET)
            level = device->Reset(&presentParameters);
        else
            break;
    }
    // The reset put back the device's default states.
    mShadow.forget();
    forgetBoundObjects();
    // The reset made new surfaces, so the references are fetched again.
    device->GetRenderTarget(0, &backBuffer);
    device->GetDepthStencilSurface(&depthSurface);
    // Matches the device's default, alpha testing off; otherwise the next draw would mark its
    // program as alpha tested.
    alphaTestOn = false;
    frameEnded = false;
    return true;
}

// Prepares the targets but sends no BeginScene: it only notes that one is owed. The first
// operation that needs the scene open sends it through sendFrameStart.
void DirectX9Context::doBeginFrame()
{
    if (!device)
        return;
    // A frame begun again before its end went to the device as it was.
    releaseFrameStart();
    if (device->TestCooperativeLevel() == D3DERR_DEVICELOST)
        resetDevice(mWindow);
    if (backBuffer)
        device->SetRenderTarget(0, backBuffer);
    device->SetDepthStencilSurface(depthSurface);
    // Set after the targets are in place, so the held clear will act on the back buffer.
    mFrameStartHeld = true;
    mClearHeld = false;
}

// Sends the owed BeginScene and then the held clear, if there is one. Both flags drop before their
// calls go out, so neither can be sent twice.
void DirectX9Context::sendFrameStart()
{
    mFrameStartHeld = false;
    if (!device)
        return;
    device->BeginScene();
    if (mClearHeld) {
        mClearHeld = false;
        const HeldClear& held = mHeldClear;
        clearNow(held.red, held.green, held.blue, held.alpha, held.depth, held.stencil, held.mask);
    }
}

void DirectX9Context::doEndFrame()
{
    // A frame that drew nothing still owes its BeginScene and clear; without them EndScene would
    // have no scene to close and the cleared picture would be missing.
    releaseFrameStart();
    if (device)
        device->EndScene();
    frameEnded = true;
}

void DirectX9Context::doClear(float red, float green, float blue, float alpha, float depth, int stencil, int mask)
{
    // The display list may clear before start-up has made the device.
    if (!device)
        return;
    // The frame's first clear waits with its BeginScene; nothing that acts
    // on it (target, scissor) changes without sending both first.
    if (mFrameStartHeld && !mClearHeld) {
        mHeldClear = HeldClear{red, green, blue, alpha, depth, stencil, mask};
        mClearHeld = true;
        return;
    }
    releaseFrameStart();
    clearNow(red, green, blue, alpha, depth, stencil, mask);
}

void DirectX9Context::clearNow(float red, float green, float blue, float alpha, float depth, int stencil, int mask)
{
    // Bit 1 of the mask clears colour, bit 2 depth and bit 4 stencil: a mask of 3 clears colour
    // and depth and leaves the stencil values alone.
    DWORD flags = 0;
    if (mask & 1)
        flags |= D3DCLEAR_TARGET;
    if (mask & 2)
        flags |= D3DCLEAR_ZBUFFER;
    if (mask & 4)
        flags |= D3DCLEAR_STENCIL;
    device->Clear(0, nullptr, flags, QXColor::ARGB(red, green, blue, alpha), depth, static_cast<DWORD>(stencil));
}

QXIndexBuffer* DirectX9Context::createIndexBuffer(int numIndices)
{
    IDirect3DIndexBuffer9* buffer = nullptr;
    // Indices are 16 bits wide, so 6 indices take 12 bytes and an index can name vertices up to
    // 65535. The size is tested first, so zero or a negative count throws without reaching the
    // device.
    if (numIndices <= 0 || FAILED(device->CreateIndexBuffer(static_cast<UINT>(numIndices) * 2, D3DUSAGE_WRITEONLY,
                                                            D3DFMT_INDEX16, D3DPOOL_DEFAULT, &buffer, nullptr)))
        throw QXRenderError("CreateIndexBuffer Failed");
    // A new object can be given the address of a released one, so an equal pointer alone does not
    // prove the same buffer is bound. The count goes to held() beside the pointer; every buffer or
    // declaration made here must raise it.
    ++mInputsMade;
    return new DirectX9IndexBuffer(buffer, numIndices);
}

QXVertexBuffer* DirectX9Context::createVertexBuffer(int numVertices, int floatsPerVertex)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    // The size is in bytes at 4 per float: 4 vertices of 9 floats take 144 bytes, with a stride of
    // 36.
    if (numVertices <= 0 || floatsPerVertex <= 0 ||
        FAILED(device->CreateVertexBuffer(static_cast<UINT>(numVertices) * static_cast<UINT>(floatsPerVertex) * 4,
                                          D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer, nullptr)))
        throw QXRenderError("CreateVertexBuffer Failed");
    ++mInputsMade;
    return new DirectX9VertexBuffer(buffer, numVertices, floatsPerVertex * 4);
}

// Closes the list gathered so far and empties it, so the next declaration starts from nothing even
// if the device refuses this one.
QXDeclaration* DirectX9Context::createDeclaration()
{
    // Always fits: addDeclarationElement stops at seven elements, so the marker lands at index 7
    // of 8 at the latest.
    pendingElements[pendingCount] = D3DDECL_END();
    pendingCount = 0;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(device->CreateVertexDeclaration(pendingElements, &declaration)))
        throw QXRenderError("d3dDevice CreateVertexDeclaration Failed");
    ++mInputsMade;
    return new DirectX9Declaration(declaration);
}

void DirectX9Context::doSetDeclaration(QXDeclaration* declaration)
{
    // No declaration is passed on as null and recorded like any other value.
    IDirect3DVertexDeclaration9* next =
        declaration ? static_cast<DirectX9Declaration*>(declaration)->declaration : nullptr;
    if (!held(mBoundDeclaration, next, 0, 0, mInputsMade))
        device->SetVertexDeclaration(next);
}

// Compiles and creates the vertex shader, then the pixel shader, both from an entry point named
// main. The first failure is noted instead of thrown, so that one place below frees whatever parts
// were made; the caller gets a complete program or an exception.
QXProgram* DirectX9Context::createProgram(const char* vertexSource, const char* pixelSource)
{
    DirectX9Program* program = new DirectX9Program();
    ID3DXBuffer* messages = nullptr;
    const char* failure = nullptr;
    HRESULT result =
        D3DXCompileShader(vertexSource, static_cast<UINT>(std::strlen(vertexSource)), nullptr, nullptr, "main",
                          "vs_2_0", D3DXSHADER_DEBUG, &program->vertexCode, &messages, &program->vertexConstants);
    // Called before the result is tested, as a compile that succeeds can still leave warnings.
    reportMessages(messages);
    if (FAILED(result))
        failure = "D3DXCompileShader Failed";
    else if (FAILED(device->CreateVertexShader(static_cast<const DWORD*>(program->vertexCode->GetBufferPointer()),
                                               &program->vertexShader)))
        failure = "CreateVertexShader Failed";
    if (!failure) {
        result =
            D3DXCompileShader(pixelSource, static_cast<UINT>(std::strlen(pixelSource)), nullptr, nullptr, "main",
                              "ps_2_b", D3DXSHADER_DEBUG, &program->pixelCode, &messages, &program->pixelConstants);
        reportMessages(messages);
        if (FAILED(result))
            failure = "D3DXCompileShader Failed";
        else if (FAILED(device->CreatePixelShader(static_cast<const DWORD*>(program->pixelCode->GetBufferPointer()),
                                                  &program->pixelShader)))
            failure = "CreatePixelShader Failed";
    }
    if (failure) {
        program->dispose();
        delete program;
        throw QXRenderError(failure);
    }
    // Linked here rather than at the first draw, so that a program warmed at
    // load leaves nothing for the frame that first uses it. A pair that does
    // not link is said once by its first draw, which skips it.
    D3D9Shim_LinkProgram(device, program->vertexShader, program->pixelShader);
    // resolveConstants runs last, once both constant tables exist.
    program->device = device;
    program->resolveConstants();
    return program;
}

// Records the size, format and pixel source without a device call; doUploadTexture makes the
// device texture. The texture keeps the bitmap's pointer, so the pixels must still be there when
// it is uploaded.
QXTexture* DirectX9Context::createTexture(int width, int height, int format, bool renderTarget, bool flag,
                                          QXBitmapData* pixels)
{
    DirectX9Texture* texture = new DirectX9Texture(width, height, format);
    texture->sourcePixels = pixels;
    texture->renderTarget = renderTarget;
    return texture;
}

// Reads just enough of the file to learn the picture's size; the decoding waits for the upload.
// ATF is told apart by its first three letters, as D3DX does not know that format, and its pixel
// format comes from the header, not from the argument.
QXTexture* DirectX9Context::createTextureFromBytes(QXByteArray* bytes, int format)
{
    const uint8_t* data = bytes->data();
    uint32_t length = bytes->getLength();
    if (length >= 4 && std::memcmp(data, "ATF", 3) == 0) {
        int atfFormat = 0, width = 0, height = 0;
        readATFHeader(bytes, &atfFormat, &width, &height);
        return new DirectX9Texture(width, height, atfFormat);
    }
    D3DXIMAGE_INFO info{};
    if (!data || FAILED(D3DXGetImageInfoFromFileInMemory(data, length, &info)))
        throw QXRenderError("D3DXGetImageInfoFromFileInMemory Failed");
    DirectX9Texture* texture = new DirectX9Texture(static_cast<int>(info.Width), static_cast<int>(info.Height), format);
    texture->sourceBytes = bytes;
    return texture;
}

// Makes the device texture, its top surface and, for a render target, a depth surface of the same
// size, then copies the pixels in if there are any. A texture without a bitmap is taken to be a
// render target.
void DirectX9Context::doUploadTexture(QXTexture* texture, QXBitmapData* pixels, int format)
{
    DirectX9Texture* target = static_cast<DirectX9Texture*>(texture);
    UINT width = static_cast<UINT>(target->width), height = static_cast<UINT>(target->height);
    const bool renderTarget = !pixels || target->renderTarget;
    // Raised before the attempt, so a refused creation counts too. doBindTexture hands the count
    // to held(), because a new texture may reuse a released one's address.
    ++mTexturesMade;
    // A device that refuses leaves the texture without a device object, which
    // the draws treat as unbound.
    if (FAILED(device->CreateTexture(width, height, 0, renderTarget ? D3DUSAGE_RENDERTARGET : D3DUSAGE_DYNAMIC,
                                     kTextureFormats[format], D3DPOOL_DEFAULT, &target->deviceTexture, nullptr))) {
        target->deviceTexture = nullptr;
        return;
    }
    if (renderTarget && FAILED(device->CreateDepthStencilSurface(width, height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                                 FALSE, &target->depthStencil, nullptr))) {
        // A target without its depth surface is not kept by halves: the colour texture goes as
        // well.
        target->releaseGPU();
        return;
    }
    target->deviceTexture->GetSurfaceLevel(0, &target->topSurface);
    target->format = format;
    if (renderTarget) {
        // Only 32-bit pixels can be copied in as they are; the compressed formats are left
        // unfilled here.
        if (pixels && format == TEXTURE_BGRA && pixels->getPixels())
            fillRenderTarget(target, *pixels);
        return;
    }
    // A bitmap without rows (a page of texture copies, written a part at a
    // time) sends nothing: locking the whole level would send a whole
    // blank level and make the first part's lock read it back.
    if (!pixels || format != TEXTURE_BGRA || !pixels->getPixels())
        return;
    D3DLOCKED_RECT locked{};
    if (FAILED(target->topSurface->LockRect(&locked, nullptr, 0)))
        return;
    // The texture's size governs the copy; a bitmap holding fewer pixels
    // fills only the rows it has.
    const uint32_t* source = pixels->getPixels();
    // Counted in pixels, then turned into whole rows: a 64 x 64 texture with a 64 x 32 bitmap has
    // 2048 pixels available and gets 32 rows. The test for a zero width keeps the division
    // defined.
    const size_t available = source ? static_cast<size_t>(pixels->getWidth()) * pixels->getHeight() : 0;
    copyRowsToLock(locked, source, width, width ? std::min<size_t>(height, available / width) : 0);
    target->topSurface->UnlockRect();
}

// Failure at any step leaves the target's contents as they were, and both temporary objects are
// released on every path that made them.
void DirectX9Context::fillRenderTarget(DirectX9Texture* target, const QXBitmapData& pixels)
{
    // A render target cannot be locked: the pixels go through a copy in
    // system memory, as a picture comes back after a reset.
    UINT width = static_cast<UINT>(target->width), height = static_cast<UINT>(target->height);
    IDirect3DTexture9* staging = nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(device->CreateTexture(width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging,
                                     nullptr)) ||
        !staging)
        return;
    D3DLOCKED_RECT locked{};
    // The surface is locked only if it was obtained, and UpdateSurface runs only after the unlock,
    // because Direct3D 9 does not copy from a locked surface.
    if (SUCCEEDED(staging->GetSurfaceLevel(0, &surface)) && SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
        // Rows the bitmap does not have stay as the new surface holds them.
        const size_t available = static_cast<size_t>(pixels.getWidth()) * pixels.getHeight();
        // Packed rows line up only when both widths agree, so a bitmap of another width copies no
        // rows at all.
        const size_t rows =
            width && pixels.getWidth() == target->width ? std::min<size_t>(height, available / width) : 0;
        copyRowsToLock(locked, pixels.getPixels(), width, rows);
        surface->UnlockRect();
        device->UpdateSurface(surface, nullptr, target->topSurface, nullptr);
    }
    releaseDeviceObject(surface);
    releaseDeviceObject(staging);
}

// Decodes the file's bytes straight into a device texture of the size read earlier, with as many
// mipmap levels as the file holds. Unlike doUploadTexture it throws on failure, and the cause
// tells the caller whether trying again could help.
void DirectX9Context::doUploadTextureFromBytes(QXTexture* texture, QXByteArray* bytes, int format)
{
    DirectX9Texture* target = static_cast<DirectX9Texture*>(texture);
    ++mTexturesMade;
    const HRESULT result = D3DXCreateTextureFromFileInMemoryEx(
        device, bytes->data(), bytes->getLength(), static_cast<UINT>(target->width), static_cast<UINT>(target->height),
        D3DX_FROM_FILE, 0, kTextureFormats[format], D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
        &target->deviceTexture);
    // Bytes that do not decode, or a picture the device can never take as
    // it is, give the same answer every time; anything else (memory, a lost
    // device) is the device's state of the moment.
    if (FAILED(result))
        throw QXRenderError("D3DXCreateTextureFromFileInMemoryEx Failed",
                            result == D3DXERR_INVALIDDATA || result == D3DERR_INVALIDCALL
                                ? QXRenderError::Cause::Source
                                : QXRenderError::Cause::Device);
    target->deviceTexture->GetSurfaceLevel(0, &target->topSurface);
    target->format = format;
}

// Overwrites one part of an existing texture. It does nothing unless the base texture has been
// uploaded as 32-bit pixels, since the copy converts nothing.
void DirectX9Context::doUpdateTextureRect(QXTexture* texture, const QXBitmapData& pixels, int x, int y)
{
    DirectX9Texture* target = static_cast<DirectX9Texture*>(texture->getBaseTexture());
    if (!target || !target->topSurface || target->format != TEXTURE_BGRA || !pixels.getPixels())
        return;
    // The right and bottom edges are exclusive: an 8 x 8 bitmap at 32, 16 gives 32, 16, 40, 24.
    // The lock then returns the address of that corner, so the copy starts at row 0 and needs no
    // offset of its own.
    const RECT rect{x, y, x + pixels.getWidth(), y + pixels.getHeight()};
    D3DLOCKED_RECT locked{};
    if (FAILED(target->topSurface->LockRect(&locked, &rect, 0)))
        return;
    copyRowsToLock(locked, pixels.getPixels(), static_cast<size_t>(pixels.getWidth()),
                   static_cast<size_t>(pixels.getHeight()));
    target->topSurface->UnlockRect();
}

// Copies the top level into the bitmap, which is resized to fit. False means the texture cannot be
// read this way, and the bitmap is then left untouched.
bool DirectX9Context::readTexture(QXTexture* texture, QXBitmapData* bitmap)
{
    DirectX9Texture* source = static_cast<DirectX9Texture*>(texture->getBaseTexture());
    D3DSURFACE_DESC desc{};
    // A render target cannot be locked; only 32-bit pixels with alpha are
    // read as they are.
    if (!source || !source->topSurface || FAILED(source->topSurface->GetDesc(&desc)) ||
        desc.Format != D3DFMT_A8R8G8B8 || (desc.Usage & D3DUSAGE_RENDERTARGET))
        return false;
    D3DLOCKED_RECT locked{};
    // Read-only, so the device need not treat the texture as changed.
    if (FAILED(source->topSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return false;
    bitmap->resize(static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    copyRowsFromLock(locked, bitmap->getPixels(), desc.Width, desc.Height);
    source->topSurface->UnlockRect();
    return true;
}

// Reads a render target back through a lockable copy in system memory, since the target itself
// cannot be locked. If the device cannot copy the data, the bitmap keeps its old size and
// contents.
void DirectX9Context::doCopyToBitmapData(QXTexture* renderTarget, QXBitmapData* bitmap)
{
    // The frame's held clear may belong to the picture being read, so it must reach the device
    // first.
    releaseFrameStart();
    DirectX9Texture* source = static_cast<DirectX9Texture*>(renderTarget->getBaseTexture());
    if (!source || !source->topSurface || !device)
        return;
    UINT width = static_cast<UINT>(source->width), height = static_cast<UINT>(source->height);
    DirectX9Texture* copy = new DirectX9Texture(source->width, source->height, TEXTURE_BGRA);
    ++mTexturesMade;
    if (SUCCEEDED(device->CreateTexture(width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                        &copy->deviceTexture, nullptr))) {
        copy->deviceTexture->GetSurfaceLevel(0, &copy->topSurface);
        D3DLOCKED_RECT locked{};
        // GetRenderTargetData needs a destination of the same size and format as the source, so
        // this works for 32-bit targets with alpha.
        if (SUCCEEDED(device->GetRenderTargetData(source->topSurface, copy->topSurface))) {
            bitmap->resize(source->width, source->height);
            if (SUCCEEDED(copy->topSurface->LockRect(&locked, nullptr, 0))) {
                copyRowsFromLock(locked, bitmap->getPixels(), width, height);
                copy->topSurface->UnlockRect();
            }
        }
    }
    // Reached whether or not the copy succeeded, so the temporary texture never outlives the call.
    copy->dispose();
    delete copy;
}

void DirectX9Context::doDrawIndexed(QXIndexBuffer* indexBuffer, int firstIndex, int numTriangles, int firstVertex,
                                    int numVertices)
{
    DirectX9IndexBuffer* indices = static_cast<DirectX9IndexBuffer*>(indexBuffer);
    // Without a program (one that failed to compile) the draw is skipped.
    if (!currentProgram || !indices || !device)
        return;
    // Placed after the early return, so a skipped draw leaves the frame's start held.
    releaseFrameStart();
    // The mark is only ever set here; a later draw without alpha testing does not take it back.
    if (alphaTestOn)
        currentProgram->alphaTested = true;
    // Rebinding is skipped when the record shows this buffer still bound.
    if (!held(mBoundIndices, indices->indexBuffer, 0, 0, mInputsMade))
        device->SetIndices(indices->indexBuffer);
    // A count of -1 means every whole triangle in the buffer. It does not allow for firstIndex, so
    // it belongs with a start of 0.
    UINT triangles = numTriangles == -1 ? static_cast<UINT>(indices->numTriangles) : static_cast<UINT>(numTriangles);
    // An unknown range is the whole index space: the device reads what the
    // indices name.
    const bool ranged = firstVertex >= 0 && numVertices > 0;
    // A caller that passes firstVertex -1 gets the range 0 to 0xFFFFFFFF; one that passes 20 and 4
    // promises that the indices name only vertices 20 to 23.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, ranged ? static_cast<UINT>(firstVertex) : 0u,
                                 ranged ? static_cast<UINT>(numVertices) : 0xFFFFFFFFu, static_cast<UINT>(firstIndex),
                                 triangles);
}

void DirectX9Context::doPresent()
{
    // Covers a present without doEndFrame: whatever was held goes out before the picture is shown.
    releaseFrameStart();
    if (device)
        device->Present(nullptr, nullptr, nullptr, nullptr);
    releaseFreedDriverHeap();
}

void DirectX9Context::showPresentedFrame()
{
    if (device)
        D3D9Shim_ShowPresentedFrame(device);
}

void DirectX9Context::doSetBlendMode(int source, int destination)
{
    // Blending is never switched off here; opaque drawing is source 1 with destination 0, that is
    // ONE and ZERO.
    setRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    setRenderState(D3DRS_SRCBLEND, kBlendFactors[source]);
    setRenderState(D3DRS_DESTBLEND, kBlendFactors[destination]);
}

void DirectX9Context::doSetColorWrite(bool red, bool green, bool blue, bool alpha)
{
    // The bits are Direct3D's own for red, green, blue and alpha: red with alpha gives 1 + 8 = 9,
    // and all four give 15.
    setRenderState(D3DRS_COLORWRITEENABLE, (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u));
}

void DirectX9Context::doSetCullMode(int mode)
{
    setRenderState(D3DRS_CULLMODE, kCullModes[mode]);
}

void DirectX9Context::doSetDepthBias(float slopeScaleBias, float depthBias)
{
    // Both biases are float states, so they go through floatBits.
    setRenderState(D3DRS_SLOPESCALEDEPTHBIAS, floatBits(slopeScaleBias));
    setRenderState(D3DRS_DEPTHBIAS, floatBits(depthBias));
}

void DirectX9Context::doSetDepthTest(bool depthMask, int compareMode)
{
    setRenderState(D3DRS_ZWRITEENABLE, depthMask ? TRUE : FALSE);
    // Stays on even when no test is wanted, because Direct3D 9 writes no depth while ZENABLE is
    // off. Compare mode 0, ALWAYS, lets everything pass and still allows writing.
    setRenderState(D3DRS_ZENABLE, TRUE);
    setRenderState(D3DRS_ZFUNC, kCompareModes[compareMode]);
}

void DirectX9Context::doSetAlphaTest(bool enable, int reference)
{
    // Remembered beside the device state so that doDrawIndexed can mark the program it draws with.
    alphaTestOn = enable;
    setRenderState(D3DRS_ALPHATESTENABLE, enable ? TRUE : FALSE);
    setRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(reference));
    // Pixels whose alpha equals the reference pass: with 128, alpha 128 is drawn and 127 is
    // dropped.
    setRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
}

// A null program is allowed: it unbinds both shaders, and draws are skipped until another is set.
// The constant setters use currentProgram's handles and tables, so the program must be set before
// its constants.
void DirectX9Context::doSetProgram(QXProgram* program)
{
    currentProgram = static_cast<DirectX9Program*>(program);
    device->SetVertexShader(currentProgram ? currentProgram->vertexShader : nullptr);
    device->SetPixelShader(currentProgram ? currentProgram->pixelShader : nullptr);
}

void DirectX9Context::doSetProgramForm(QXProgram* form)
{
    // The form's constant tables too: constants are set by its handles.
    doSetProgram(form);
}

void DirectX9Context::doSetProgramMatrix(int pixelStage, int constantId, const QXMatrix3D* matrix, int transposed)
{
    if (!currentProgram || !matrix)
        return;
    // A program that does not use this constant has no handle for it, and the call ends quietly.
    D3DXHANDLE handle = currentProgram->constantHandle(pixelStage, constantId);
    if (!handle)
        return;
    ID3DXConstantTable* table = pixelStage ? currentProgram->pixelConstants : currentProgram->vertexConstants;
    D3DXMATRIX value;
    std::memcpy(&value.m[0][0], matrix->m, sizeof value.m);
    // The matrix overwrites the registers a vector of this id would use, so the remembered vector
    // no longer holds. Without this, setting the same vector again would be skipped and the matrix
    // would stay in force.
    mShadow.forgetVector(pixelStage, constantId);
    table->SetMatrix(device, handle, &value);
}

// Data holds four floats for each vector, so a count of 3 reads 12 floats. A single vector the
// device already holds is not sent; longer arrays always are, and the shadow then keeps their
// first vector only.
void DirectX9Context::doSetProgramVectors(int pixelStage, int constantId, const float* data, int count)
{
    if (!currentProgram || !data || count <= 0)
        return;
    D3DXHANDLE handle = currentProgram->constantHandle(pixelStage, constantId);
    if (!handle)
        return;
    // Draws set their colours every time, and most keep them from one draw
    // to the next.
    if (count == 1 && mShadow.vectorHeld(pixelStage, constantId, data))
        return;
    ID3DXConstantTable* table = pixelStage ? currentProgram->pixelConstants : currentProgram->vertexConstants;
    if (SUCCEEDED(table->SetVectorArray(device, handle, reinterpret_cast<const D3DXVECTOR4*>(data),
                                        static_cast<UINT>(count))))
        mShadow.holdVector(pixelStage, constantId, data);
    else
        mShadow.forgetVector(pixelStage, constantId);
}

void DirectX9Context::doTargetBackBuffer()
{
    // The held clear was meant for the target bound until now; sent after the switch, it would
    // wipe the wrong one.
    releaseFrameStart();
    if (backBuffer)
        device->SetRenderTarget(0, backBuffer);
    device->SetDepthStencilSurface(depthSurface);
}

// A texture that has no surface yet leaves the current target in place. Any held clear has gone to
// the earlier target by then.
void DirectX9Context::doTargetTexture(QXTexture* texture, bool useDepthStencil, int, int)
{
    releaseFrameStart();
    DirectX9Texture* target = static_cast<DirectX9Texture*>(texture);
    if (!target || !target->topSurface)
        return;
    device->SetRenderTarget(0, target->topSurface);
    if (useDepthStencil)
        device->SetDepthStencilSurface(target->depthStencil);
}

void DirectX9Context::doSetScissor(QXRectangle* rect)
{
    if (!device)
        return;
    if (!rect) {
        // The display list says so for every object it walks: the scissor
        // left off leaves the held clear held.
        if (mShadow.renderStateChanges(D3DRS_SCISSORTESTENABLE, FALSE)) {
            releaseFrameStart();
            device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        }
        return;
    }
    // Direct3D 9 limits Clear to the scissor rectangle while the test is on, so the held clear
    // must go out before the rectangle changes.
    releaseFrameStart();
    // The rectangle comes from scripts: any float, NaN and infinities included.
    RECT scissor;
    scissor.left = ScriptNumber::toInteger<LONG>(rect->x);
    scissor.top = ScriptNumber::toInteger<LONG>(rect->y);
    // Added as doubles, because a float sum loses whole pixels at large values: 16777216 + 1 stays
    // 16777216 in float.
    scissor.right = ScriptNumber::toInteger<LONG>(static_cast<double>(rect->x) + rect->width);
    scissor.bottom = ScriptNumber::toInteger<LONG>(static_cast<double>(rect->y) + rect->height);
    device->SetScissorRect(&scissor);
    setRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
}

void DirectX9Context::doSetStencilOps(int face, int compareMode, int bothPass, int depthFail, int stencilFail)
{
    // Switches the stencil test on; no method here switches it off again.
    setRenderState(D3DRS_STENCILENABLE, TRUE);
    setRenderState(D3DRS_STENCILPASS, kStencilOps[bothPass]);
    setRenderState(D3DRS_STENCILZFAIL, kStencilOps[depthFail]);
    setRenderState(D3DRS_STENCILFAIL, kStencilOps[stencilFail]);
    setRenderState(D3DRS_STENCILFUNC, kCompareModes[compareMode]);
}

void DirectX9Context::doSetStencilRef(int reference, int readMask, int writeMask)
{
    setRenderState(D3DRS_STENCILREF, static_cast<DWORD>(reference));
    setRenderState(D3DRS_STENCILMASK, static_cast<DWORD>(readMask));
    setRenderState(D3DRS_STENCILWRITEMASK, static_cast<DWORD>(writeMask));
}

// Binds a texture with its filter and addressing as one unit. When the record matches in all of
// them, the texture and its four sampler states are skipped together, so these states must not be
// changed elsewhere without forgetting the record.
void DirectX9Context::doBindTexture(int sampler, QXTexture* texture, bool wrap, bool pointFilter)
{
    DWORD stage = static_cast<DWORD>(sampler);
    // Samplers past the recorded range have no entry and are sent to the device every time.
    BoundObject* bound = stage < kBoundSamplers ? &mBoundTextures[stage] : nullptr;
    if (!texture) {
        if (bound)
            bound->known = false;
        device->SetTexture(stage, nullptr);
        return;
    }
    // First, as it may make the device texture.
    texture->uploadGPU();
    DirectX9Texture* base = static_cast<DirectX9Texture*>(texture->getBaseTexture());
    // An upload that failed leaves this null, and the sampler is then bound to nothing.
    IDirect3DTexture9* deviceTexture = base ? base->deviceTexture : nullptr;
    DWORD filter = pointFilter ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    DWORD address = wrap ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    if (bound && held(*bound, deviceTexture, filter, address, mTexturesMade))
        return;
    device->SetTexture(stage, deviceTexture);
    setSamplerState(stage, D3DSAMP_MINFILTER, filter);
    setSamplerState(stage, D3DSAMP_MAGFILTER, filter);
    setSamplerState(stage, D3DSAMP_ADDRESSU, address);
    setSamplerState(stage, D3DSAMP_ADDRESSV, address);
}

void DirectX9Context::addDeclarationElement(int usageIndex, int offsetInFloats, int format, int stream)
{
    // Room for seven elements and the end marker; callers never add more.
    if (pendingCount >= 7)
        return;
    D3DVERTEXELEMENT9& element = pendingElements[pendingCount++];
    element.Stream = static_cast<WORD>(stream);
    // Offsets come in floats and the device wants bytes: an element after a three-float position
    // has offset 3, which becomes 12.
    element.Offset = static_cast<WORD>(offsetInFloats * 4);
    element.Type = kElementFormats[format];
    element.Method = D3DDECLMETHOD_DEFAULT;
    // Every element is declared as a position and told apart by its usage index alone, so the
    // vertex shader's inputs have to be POSITION0, POSITION1 and so on, whatever they carry.
    element.Usage = D3DDECLUSAGE_POSITION;
    element.UsageIndex = static_cast<BYTE>(usageIndex);
}

// Attaches a buffer to a vertex stream; a null buffer detaches it with a stride of 0. The stride
// is part of the record, so the same buffer with another stride is sent again.
void DirectX9Context::doBindVertexBuffer(QXVertexBuffer* buffer, int stream)
{
    DirectX9VertexBuffer* vertices = static_cast<DirectX9VertexBuffer*>(buffer);
    IDirect3DVertexBuffer9* next = vertices ? vertices->vertexBuffer : nullptr;
    const UINT stride = vertices ? static_cast<UINT>(vertices->stride) : 0;
    // The sign is tested before the conversion, as a negative stream would become a huge unsigned
    // number. Streams outside the record are sent without a comparison.
    if (stream >= 0 && UINT(stream) < kBoundStreams &&
        held(mBoundStreams[std::size_t(stream)], next, stride, 0, mInputsMade))
        return;
    device->SetStreamSource(static_cast<UINT>(stream), next, 0, stride);
}
