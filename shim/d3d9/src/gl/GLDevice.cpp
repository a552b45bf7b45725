#include "GLObjects.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace d3d9gl {

namespace {

// A frame the driver has not drawn within a second is not waited for
// longer: the next frame goes on (a lost or stalled context).
constexpr GLuint64 kFrameFenceTimeoutNs = 1000000000u;

GLenum blendFactor(DWORD value)
{
    switch (value) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_ONE;
    }
}

GLenum compareFunc(DWORD value)
{
    switch (value) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum stencilOp(DWORD value)
{
    switch (value) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

bool isSamplerType(GLenum type)
{
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_ARRAY:
        return true;
    default:
        return false;
    }
}

int trailingNumber(const std::string& name)
{
    std::size_t end = name.size(), start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
        --start;
    return start == end ? 0 : std::atoi(name.c_str() + start);
}

float bitsToFloat(DWORD value)
{
    float f;
    std::memcpy(&f, &value, sizeof f);
    return f;
}

std::uint64_t nextDeviceSerial()
{
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

// The serial of the device whose context this thread last made current, or
// last found current, through makeCurrent; 0 once anything of ours made
// another context (or none) current. Serials, not addresses: a device made
// at a destroyed one's address is another context.
thread_local std::uint64_t tCurrentDevice = 0;

// Most constants are one register or one matrix: at a known size the compare
// is a few vector instructions instead of a library call, and it runs for
// every constant of every draw. Bits, not values, as memcmp compared: a
// register that held -0 or a NaN is sent again when it changes bits.
template <std::size_t N>
bool sameBits(const float* held, const float* data)
{
    std::uint32_t differ = 0;
    for (std::size_t i = 0; i < N; ++i) {
        std::uint32_t a, b;
        std::memcpy(&a, held + i, sizeof a);
        std::memcpy(&b, data + i, sizeof b);
        differ |= a ^ b;
    }
    return differ == 0;
}

bool sameFloats(const float* held, const float* data, UINT floats)
{
    switch (floats) {
    case 4:
        return sameBits<4>(held, data);
    case 16:
        return sameBits<16>(held, data);
    default:
        return std::memcmp(held, data, floats * sizeof(float)) == 0;
    }
}

}  // namespace

GLDevice::GLDevice(SDL_Window* window, SDL_GLContext context)
    : mWindow(window), mContext(context), mSerial(nextDeviceSerial())
{
}

HRESULT GLDevice::create(SDL_Window* window, const D3DPRESENT_PARAMETERS& params, GLDevice** device)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    // A new context is current now (or, failing, maybe none is).
    tCurrentDevice = 0;
    if (!context) {
        std::fprintf(stderr, "d3d9: no OpenGL 3.3 core context: %s\n", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    SDL_GL_MakeCurrent(window, context);
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    bool clipControl = major > 4 || (major == 4 && minor >= 5) || SDL_GL_ExtensionSupported("GL_ARB_clip_control");
    bool s3tc = SDL_GL_ExtensionSupported("GL_EXT_texture_compression_s3tc");
    if (!clipControl || !s3tc) {
        std::fprintf(stderr, "d3d9: the OpenGL driver lacks %s\n",
                     clipControl ? "GL_EXT_texture_compression_s3tc" : "glClipControl");
        SDL_GL_DeleteContext(context);
        return D3DERR_NOTAVAILABLE;
    }
    SDL_GL_SetSwapInterval(0);
    GLDevice* created = new GLDevice(window, context);
    created->initialise(params);
    *device = created;
    return D3D_OK;
}

void GLDevice::initialise(const D3DPRESENT_PARAMETERS& params)
{
    mParams = params;
    mDebug = debugEnabled();
    enableDebugOutput();
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glGenFramebuffers(1, &mFramebuffer);
    glGenFramebuffers(1, &mPresentFramebuffer);
    glGenVertexArrays(1, &mVertexArray);
    glBindVertexArray(mVertexArray);
    glGenSamplers(kSamplers, mSamplers.data());
    for (int i = 0; i < kSamplers; ++i)
        glBindSampler(GLuint(i), mSamplers[i]);
    glFrontFace(GL_CCW);
    mBackBuffer = new GLSurface(this, GLSurface::Kind::ColorBuffer, params.BackBufferWidth, params.BackBufferHeight,
                                D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
    mAutoDepth = new GLSurface(this, GLSurface::Kind::DepthStencil, params.BackBufferWidth, params.BackBufferHeight,
                               D3DFMT_D24S8, D3DPOOL_DEFAULT);
    glBindFramebuffer(GL_FRAMEBUFFER, mPresentFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mBackBuffer->renderbuffer());
    // Always the back buffer's size, so a held-back clear reaches all of it.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mAutoDepth->renderbuffer());
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    mBoundFramebuffer = mFramebuffer;
    applyDefaultStates();
    startFrame();
    checkGLError("CreateDevice");
}

GLDevice::~GLDevice()
{
    makeCurrent();
    // The last frame presented still reaches the window.
    showPresentedFrame();
    GLSurface* backBuffer = mBackBuffer;
    GLSurface* autoDepth = mAutoDepth;
    mBackBuffer = mAutoDepth = mRenderTarget = mDepthStencil = nullptr;
    std::vector<GLTracked*> objects(mTracked.begin(), mTracked.end());
    mTracked.clear();
    for (GLTracked* object : objects)
        object->orphan();
    backBuffer->Release();
    autoDepth->Release();
    for (auto& entry : mPrograms)
        glDeleteProgram(entry.second.program);
    glDeleteSamplers(kSamplers, mSamplers.data());
    glDeleteVertexArrays(1, &mVertexArray);
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteFramebuffers(1, &mPresentFramebuffer);
    if (mFrameFence)
        glDeleteSync(mFrameFence);
    SDL_GL_MakeCurrent(mWindow, nullptr);
    tCurrentDevice = 0;
    SDL_GL_DeleteContext(mContext);
}

bool GLDevice::makeCurrent()
{
    if (SDL_GL_GetCurrentContext() == mContext || SDL_GL_MakeCurrent(mWindow, mContext) == 0) {
        tCurrentDevice = mSerial;
        return true;
    }
    tCurrentDevice = 0;
    return false;
}

bool GLDevice::stillCurrent()
{
    // Asking SDL is a thread-local look-up through several calls, a good part
    // of a draw's own cost. Between two of this device's calls only another
    // device (which goes through makeCurrent) or code outside the devices can
    // change the current context; the frame's entries (BeginScene, Clear,
    // Present, Reset, read-backs, creation) always ask, so outside code that
    // switches contexts between frames is seen at the next one. With
    // QX_GL_DEBUG every draw asks.
    if (tCurrentDevice == mSerial && !mDebug)
        return true;
    return makeCurrent();
}

void GLDevice::untrack(GLTracked* object)
{
    mTracked.erase(object);
}

UINT GLDevice::defaultPoolCount() const
{
    UINT count = 0;
    for (GLTracked* object : mTracked)
        if (object->inDefaultPool())
            ++count;
    // The back buffer and its depth surface belong to the device itself.
    return count >= 2 ? count - 2 : 0;
}

void GLDevice::forgetTexture(GLTexture* texture)
{
    for (GLTexture*& bound : mTextures)
        if (bound == texture)
            bound = nullptr;
}

void GLDevice::forgetSurface(GLSurface* surface)
{
    if (mRenderTarget == surface)
        mRenderTarget = nullptr;
    if (mDepthStencil == surface)
        mDepthStencil = nullptr;
}

void GLDevice::forgetBuffer(GLBuffer* buffer)
{
    for (Stream& stream : mStreams)
        if (stream.buffer == buffer) {
            stream.buffer = nullptr;
            mAttributesDirty = true;
        }
    if (mIndices == buffer)
        mIndices = nullptr;
    // The name may be reused by a new buffer.
    mBoundIndices = 0;
}

void GLDevice::forgetShader(GLShader* shader)
{
    mLastLinked = nullptr;
    for (auto it = mPrograms.begin(); it != mPrograms.end();) {
        if (std::get<0>(it->first) == shader || std::get<1>(it->first) == shader) {
            if (mBoundProgram == it->second.program)
                mBoundProgram = 0;
            glDeleteProgram(it->second.program);
            it = mPrograms.erase(it);
        } else {
            ++it;
        }
    }
    if (mVertexShader == shader)
        mVertexShader = nullptr;
    if (mPixelShader == shader)
        mPixelShader = nullptr;
}

void GLDevice::forgetDeclaration(GLDeclaration* declaration)
{
    if (mDeclaration == declaration)
        mDeclaration = nullptr;
}

void GLDevice::applyDefaultStates()
{
    static const std::pair<D3DRENDERSTATETYPE, DWORD> kDefaults[] = {
        {D3DRS_ZENABLE, TRUE},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILREF, 0},
        {D3DRS_STENCILMASK, 0xFFFFFFFFu},
        {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
        {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_SCISSORTESTENABLE, FALSE},
        {D3DRS_SLOPESCALEDEPTHBIAS, 0},
        {D3DRS_DEPTHBIAS, 0},
    };
    mStates.fill(CachedState());
    for (auto& sampler : mSamplerStates)
        sampler.fill(CachedState());
    for (const auto& entry : kDefaults)
        SetRenderState(entry.first, entry.second);
    for (DWORD i = 0; i < kSamplers; ++i) {
        SetTexture(i, nullptr);
        SetSamplerState(i, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        SetSamplerState(i, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        SetSamplerState(i, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        SetSamplerState(i, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        SetSamplerState(i, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    }
    for (Stream& stream : mStreams)
        stream = Stream();
    mIndices = nullptr;
    mDeclaration = nullptr;
    mVertexShader = mPixelShader = nullptr;
    mAttributesDirty = true;
    SetDepthStencilSurface(mAutoDepth);
    SetRenderTarget(0, mBackBuffer);
}

HRESULT GLDevice::Reset(D3DPRESENT_PARAMETERS* params)
{
    if (!params)
        return D3DERR_INVALIDCALL;
    makeCurrent();
    // The frame presented at the old size goes on screen before the
    // surfaces change under it.
    showPresentedFrame();
    UINT width = params->BackBufferWidth, height = params->BackBufferHeight;
    if (width == 0 || height == 0) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(mWindow, &w, &h);
        width = UINT(std::max(1, w));
        height = UINT(std::max(1, h));
    }
    // Direct3D refuses a reset while default-pool objects live; GL does not
    // care, but saying so keeps the release path of the callers honest,
    // unless the caller said it keeps them.
    if (UINT alive = mKeepObjectsOnReset ? 0 : defaultPoolCount())
        std::fprintf(stderr, "d3d9: Reset with %u default-pool resources still alive\n", alive);
    mParams = *params;
    mParams.BackBufferWidth = width;
    mParams.BackBufferHeight = height;
    mBackBuffer->resize(width, height);
    mAutoDepth->resize(width, height);
    mAttachedColor = mAttachedDepth = 0;
    // The resized surface holds nothing a clear made before.
    mPendingDepthClear = mPendingStencilClear = false;
    mLeftWindowThisFrame = false;
    applyDefaultStates();
    startFrame();
    checkGLError("Reset");
    return D3D_OK;
}

HRESULT GLDevice::BeginScene()
{
    if (mInScene)
        return D3DERR_INVALIDCALL;
    mInScene = true;
    if (!makeCurrent())
        return D3DERR_INVALIDCALL;
    // A new frame: the last one goes on screen before this one is drawn.
    showPresentedFrame();
    return D3D_OK;
}

HRESULT GLDevice::EndScene()
{
    if (!mInScene)
        return D3DERR_INVALIDCALL;
    mInScene = false;
    return D3D_OK;
}

HRESULT GLDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*)
{
    if (!makeCurrent())
        return D3DERR_INVALIDCALL;
    // Two Presents with nothing drawn between: the first frame is shown
    // before the second one's blit overwrites the window's back buffer.
    showPresentedFrame();
    if (!mFrameDirect) {
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(mWindow, &width, &height);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mPresentFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The back buffer keeps row 0 at the top; the window's row 0 is the bottom.
        GLint bw = GLint(mBackBuffer->width()), bh = GLint(mBackBuffer->height());
        glBlitFramebuffer(0, 0, bw, bh, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                          (bw == width && bh == height) ? GL_NEAREST : GL_LINEAR);
        if (state(D3DRS_SCISSORTESTENABLE))
            glEnable(GL_SCISSOR_TEST);
    }
    // Every frame must reach the rasteriser: on a surface without a real
    // swap (SDL's offscreen driver) the driver would otherwise keep binning
    // frames until a read-back, and its memory grows each frame. Waiting
    // for the frame before this one bounds the queue to one frame and keeps
    // the CPU one frame ahead of the driver.
    if (mFrameFence) {
        glClientWaitSync(mFrameFence, GL_SYNC_FLUSH_COMMANDS_BIT, kFrameFenceTimeoutNs);
        glDeleteSync(mFrameFence);
    }
    mFrameFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The flush hands the frame to the rasteriser's threads without waiting
    // for them; the swap, which would wait, comes when the window's
    // framebuffer is next needed (showPresentedFrame).
    flushDraws();
    mSwapPending = true;
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    mBoundFramebuffer = mFramebuffer;
    startFrame();
    checkGLError("Present");
    return D3D_OK;
}

void GLDevice::swapPresentedFrame()
{
    mSwapPending = false;
    if (!makeCurrent())
        return;
    SDL_GL_SwapWindow(mWindow);
    checkGLError("showing the presented frame");
}

void GLDevice::startFrame()
{
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(mWindow, &width, &height);
    // While a resize is in progress the sizes differ and Present scales.
    mFrameDirect =
        !mLeftWindowThisFrame && UINT(width) == mBackBuffer->width() && UINT(height) == mBackBuffer->height();
    mLeftWindowThisFrame = false;
    mPartTriangles = kFirstPartTriangles;
}

void GLDevice::leaveWindow()
{
    GLint width = GLint(mBackBuffer->width()), height = GLint(mBackBuffer->height());
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mPresentFramebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (state(D3DRS_SCISSORTESTENABLE))
        glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    mBoundFramebuffer = mFramebuffer;
    mFrameDirect = false;
    mLeftWindowThisFrame = true;
    checkGLError("leaving the window");
}

void GLDevice::applyScissor()
{
    mScissorDirty = false;
    // The rectangle is cut to the target first: its sides may be any int (a
    // clip a script set far off the screen), and their differences would
    // overflow. What lies outside the target is not drawn either way.
    const LONG width = LONG(mRenderTarget->width());
    const LONG height = LONG(mRenderTarget->height());
    const LONG left = std::clamp<LONG>(mScissor.left, 0, width);
    const LONG right = std::clamp<LONG>(mScissor.right, left, width);
    const LONG top = std::clamp<LONG>(mScissor.top, 0, height);
    const LONG bottom = std::clamp<LONG>(mScissor.bottom, top, height);
    glScissor(left, mDrawingToWindow ? height - bottom : top, right - left, bottom - top);
}

void GLDevice::applyPendingDepthClear()
{
    if (!mPendingDepthClear && !mPendingStencilClear)
        return;
    GLbitfield mask = 0;
    if (mPendingDepthClear) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glDepthMask(GL_TRUE);
        glClearDepth(mPendingDepth);
    }
    if (mPendingStencilClear) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glStencilMask(0xFF);
        glClearStencil(mPendingStencil);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mPresentFramebuffer);
    glClear(mask);
    glBindFramebuffer(GL_FRAMEBUFFER, mBoundFramebuffer);
    if (state(D3DRS_SCISSORTESTENABLE))
        glEnable(GL_SCISSOR_TEST);
    glDepthMask(state(D3DRS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);
    glStencilMask(state(D3DRS_STENCILWRITEMASK) & 0xFF);
    mPendingDepthClear = mPendingStencilClear = false;
}

bool GLDevice::bindTargets()
{
    if (!mRenderTarget)
        return false;
    bool window = drawsToWindow();
    if (window != mDrawingToWindow) {
        mDrawingToWindow = window;
        // The window's rows run bottom to top: an upper-left clip origin turns
        // the vertex stage's mirror back, and with it GL's winding and its rule
        // for pixels centred on an edge, so both match the offscreen targets.
        glClipControl(window ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        mScissorDirty = true;
    }
    if (mScissorDirty)
        applyScissor();
    if (window) {
        // This frame's first use of the window's framebuffer: the frame
        // before it goes on screen first.
        showPresentedFrame();
        if (mBoundFramebuffer != 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            mBoundFramebuffer = 0;
        }
        return true;
    }
    if (mBoundFramebuffer != mFramebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        mBoundFramebuffer = mFramebuffer;
    }
    bool isTexture = mRenderTarget->kind() == GLSurface::Kind::TextureLevel;
    GLuint color = isTexture ? mRenderTarget->container()->name() : mRenderTarget->renderbuffer();
    GLuint depth = mDepthStencil ? mDepthStencil->renderbuffer() : 0;
    if (!color)
        return false;
    if (color != mAttachedColor || isTexture != mAttachedColorIsTexture) {
        if (isTexture) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        } else {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        }
        mAttachedColor = color;
        mAttachedColorIsTexture = isTexture;
    }
    if (depth != mAttachedDepth) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        mAttachedDepth = depth;
    }
    if (mDepthStencil == mAutoDepth)
        applyPendingDepthClear();
    return true;
}

HRESULT GLDevice::Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if (count != 0 || rects)
        return D3DERR_INVALIDCALL;
    if (!makeCurrent())
        return D3DERR_INVALIDCALL;
    DWORD depthFlags = mDepthStencil ? flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL) : 0;
    if (depthFlags & D3DCLEAR_ZBUFFER)
        noteDepthClear(z >= 1.0f);
    if (drawsToWindow() && depthFlags) {
        // The window has no depth-stencil of the device's: a whole clear of the
        // automatic surface waits for its next use; anything else leaves.
        if (mDepthStencil == mAutoDepth && !state(D3DRS_SCISSORTESTENABLE)) {
            if (flags & D3DCLEAR_ZBUFFER) {
                mPendingDepthClear = true;
                mPendingDepth = std::min(1.0f, std::max(0.0f, z));
            }
            if (flags & D3DCLEAR_STENCIL) {
                mPendingStencilClear = true;
                mPendingStencil = GLint(stencil & 0xFF);
            }
            flags &= ~DWORD(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
        } else {
            leaveWindow();
        }
    }
    if (!bindTargets())
        return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    // Direct3D clears whatever the write masks say; GL honours them, so they
    // are opened for the clear and put back afterwards.
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                     float(color & 0xFF) / 255.0f, float((color >> 24) & 0xFF) / 255.0f);
    }
    if ((flags & D3DCLEAR_ZBUFFER) && mDepthStencil) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glDepthMask(GL_TRUE);
        glClearDepth(std::min(1.0f, std::max(0.0f, z)));
    }
    if ((flags & D3DCLEAR_STENCIL) && mDepthStencil) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil & 0xFF));
    }
    if (mask)
        glClear(mask);
    DWORD colorWrite = state(D3DRS_COLORWRITEENABLE);
    glColorMask((colorWrite & 1) != 0, (colorWrite & 2) != 0, (colorWrite & 4) != 0, (colorWrite & 8) != 0);
    glDepthMask(state(D3DRS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);
    glStencilMask(state(D3DRS_STENCILWRITEMASK) & 0xFF);
    checkGLError("Clear");
    return D3D_OK;
}

void GLDevice::noteDepthClear(bool toFarPlane)
{
    // A clear reaches what the target and the surface share, within the
    // scissor rectangle when the test is on: only a whole one leaves the
    // surface at the far plane all over, and a partial one to the far plane
    // leaves it as it was.
    const bool whole = !state(D3DRS_SCISSORTESTENABLE) && mRenderTarget &&
                       mRenderTarget->width() >= mDepthStencil->width() &&
                       mRenderTarget->height() >= mDepthStencil->height();
    const bool atFar = toFarPlane ? (whole || mDepthStencil->depthAtFarPlane()) : false;
    if (atFar != mDepthStencil->depthAtFarPlane()) {
        mDepthStencil->setDepthAtFarPlane(atFar);
        applyDepthTest();
    }
}

HRESULT GLDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    if (index != 0 || !surface)
        return D3DERR_INVALIDCALL;
    *surface = mRenderTarget;
    if (!mRenderTarget)
        return D3DERR_NOTAVAILABLE;
    mRenderTarget->AddRef();
    return D3D_OK;
}

HRESULT GLDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    if (index != 0 || !surface)
        return D3DERR_INVALIDCALL;
    GLSurface* target = static_cast<GLSurface*>(surface);
    if (target->kind() == GLSurface::Kind::DepthStencil)
        return D3DERR_INVALIDCALL;
    if (target->container() && !(target->container()->usage() & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    mRenderTarget = target;
    // As in Direct3D, a new target resets the viewport and the scissor
    // rectangle to its full size (a whole viewport needs no flip).
    mViewportWidth = target->width();
    mViewportHeight = target->height();
    glViewport(0, 0, GLsizei(mViewportWidth), GLsizei(mViewportHeight));
    mScissor = {0, 0, LONG(mViewportWidth), LONG(mViewportHeight)};
    mScissorDirty = true;
    return D3D_OK;
}

HRESULT GLDevice::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = mDepthStencil;
    if (!mDepthStencil)
        return D3DERR_NOTAVAILABLE;
    mDepthStencil->AddRef();
    return D3D_OK;
}

HRESULT GLDevice::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    GLSurface* depth = static_cast<GLSurface*>(surface);
    if (depth && depth->kind() != GLSurface::Kind::DepthStencil)
        return D3DERR_INVALIDCALL;
    mDepthStencil = depth;
    // Whether a test can change a pixel depends on what the surface holds.
    applyDepthTest();
    return D3D_OK;
}

HRESULT GLDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    GLSurface* source = static_cast<GLSurface*>(renderTarget);
    GLSurface* target = static_cast<GLSurface*>(destination);
    if (!source || !target || source->kind() == GLSurface::Kind::DepthStencil)
        return D3DERR_INVALIDCALL;
    std::vector<std::uint8_t>* bits = target->systemBits();
    if (!bits || target->container()->format() != D3DFMT_A8R8G8B8 || source->width() != target->width() ||
        source->height() != target->height())
        return D3DERR_INVALIDCALL;
    bool isTexture = source->kind() == GLSurface::Kind::TextureLevel;
    if (isTexture && !(source->container()->usage() & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    if (!makeCurrent())
        return D3DERR_INVALIDCALL;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (source == mBackBuffer && mFrameDirect) {
        showPresentedFrame();
        // The window's rows run bottom to top.
        GLint width = GLint(source->width()), height = GLint(source->height());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bits->data());
        glBindFramebuffer(GL_FRAMEBUFFER, mBoundFramebuffer);
        std::size_t pitch = std::size_t(width) * 4;
        for (GLint top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(bits->begin() + std::ptrdiff_t(pitch * std::size_t(top)),
                             bits->begin() + std::ptrdiff_t(pitch * std::size_t(top + 1)),
                             bits->begin() + std::ptrdiff_t(pitch * std::size_t(bottom)));
        checkGLError("GetRenderTargetData");
        return D3D_OK;
    }
    GLuint readFramebuffer = 0;
    glGenFramebuffers(1, &readFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    if (isTexture)
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source->container()->name(),
                               0);
    else
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, source->renderbuffer());
    glReadPixels(0, 0, GLsizei(source->width()), GLsizei(source->height()), GL_BGRA, GL_UNSIGNED_BYTE, bits->data());
    glBindFramebuffer(GL_FRAMEBUFFER, mBoundFramebuffer);
    glDeleteFramebuffers(1, &readFramebuffer);
    checkGLError("GetRenderTargetData");
    return D3D_OK;
}

HRESULT GLDevice::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                const POINT* destinationPoint)
{
    GLSurface* from = static_cast<GLSurface*>(source);
    GLSurface* to = static_cast<GLSurface*>(destination);
    if (!from || !to || sourceRect || destinationPoint || to->kind() != GLSurface::Kind::TextureLevel)
        return D3DERR_INVALIDCALL;
    std::vector<std::uint8_t>* bits = from->systemBits();
    GLTexture* texture = to->container();
    if (!bits || texture->pool() != D3DPOOL_DEFAULT || texture->level(0) != to ||
        from->container()->format() != texture->format() || isBlockFormat(texture->format()) ||
        from->width() != to->width() || from->height() != to->height())
        return D3DERR_INVALIDCALL;
    if (!makeCurrent())
        return D3DERR_INVALIDCALL;
    texture->uploadLevel0(bits->data());
    // A lock of the level reads these bits back, not a copy kept from before.
    to->noteSentWhole();
    checkGLError("UpdateSurface");
    return D3D_OK;
}

void GLDevice::applyStencil()
{
    GLuint readMask = state(D3DRS_STENCILMASK) & 0xFF;
    glStencilFunc(compareFunc(state(D3DRS_STENCILFUNC)), GLint(state(D3DRS_STENCILREF) & 0xFF), readMask);
    glStencilOp(stencilOp(state(D3DRS_STENCILFAIL)), stencilOp(state(D3DRS_STENCILZFAIL)),
                stencilOp(state(D3DRS_STENCILPASS)));
}

bool GLDevice::depthTestMatters() const
{
    if (!state(D3DRS_ZENABLE))
        return false;
    if (state(D3DRS_ZWRITEENABLE))
        return true;
    const DWORD func = state(D3DRS_ZFUNC);
    // Nearer than the far plane passes against a surface that holds only
    // the far plane, as every fragment the far plane does not clip is: the
    // effects, particles and sprites drawn before anything writes depth.
    // (A fragment exactly on the far plane fails LESS against it; there the
    // depth buffer's own rounding already decides, on any device.) A bias
    // that moves fragments further away can take them to the far plane and
    // fail them there, so the test stays while one is set.
    const bool biasedFurther =
        bitsToFloat(state(D3DRS_SLOPESCALEDEPTHBIAS)) > 0.0f || bitsToFloat(state(D3DRS_DEPTHBIAS)) > 0.0f;
    const bool nearerPasses = mDepthStencil && mDepthStencil->depthAtFarPlane() && !biasedFurther &&
                              (func == D3DCMP_LESS || func == D3DCMP_LESSEQUAL);
    return func != D3DCMP_ALWAYS && !nearerPasses;
}

bool GLDevice::stencilTestMatters() const
{
    bool writes = (state(D3DRS_STENCILWRITEMASK) & 0xFF) != 0 &&
                  (state(D3DRS_STENCILFAIL) != D3DSTENCILOP_KEEP || state(D3DRS_STENCILZFAIL) != D3DSTENCILOP_KEEP ||
                   state(D3DRS_STENCILPASS) != D3DSTENCILOP_KEEP);
    return state(D3DRS_STENCILENABLE) && (state(D3DRS_STENCILFUNC) != D3DCMP_ALWAYS || writes);
}

// A test that always passes and writes nothing changes no pixel, but a
// software rasteriser still reads the depth or stencil buffer for every
// fragment while it is on, and 2D draws set exactly that: so GL runs a test
// only while it can change a pixel. Called again when what the test depends
// on changes: the depth-stencil surface, or whether it holds only the far
// plane.
void GLDevice::applyDepthTest()
{
    mDepthTestMatters = depthTestMatters();
    if (mDepthTestMatters)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
}

void GLDevice::applyStencilTest()
{
    mStencilTestMatters = stencilTestMatters();
    if (mStencilTestMatters)
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
}

void GLDevice::applyBlend()
{
    // One and zero write the pixel stage's colour as it is, which is what no
    // blending does too, without reading the target back.
    const bool replaces = state(D3DRS_SRCBLEND) == D3DBLEND_ONE && state(D3DRS_DESTBLEND) == D3DBLEND_ZERO;
    if (state(D3DRS_ALPHABLENDENABLE) && !replaces)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glBlendFunc(blendFactor(state(D3DRS_SRCBLEND)), blendFactor(state(D3DRS_DESTBLEND)));
}

void GLDevice::applyCull()
{
    // Direct3D judges winding as the triangle appears on screen; the mirrored
    // clip y turns a clockwise screen triangle counter-clockwise for GL, which
    // is front-facing under glFrontFace(GL_CCW). The window's upper-left clip
    // origin inverts GL's winding along with the picture, so the same holds.
    switch (state(D3DRS_CULLMODE)) {
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default:
        glDisable(GL_CULL_FACE);
        break;
    }
}

void GLDevice::applyDepthBias()
{
    // Whether a depth test can fail depends on the bias too.
    applyDepthTest();
    float slope = bitsToFloat(state(D3DRS_SLOPESCALEDEPTHBIAS));
    float bias = bitsToFloat(state(D3DRS_DEPTHBIAS));
    if (slope == 0.0f && bias == 0.0f) {
        glDisable(GL_POLYGON_OFFSET_FILL);
        return;
    }
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Direct3D's bias is in depth units; GL's is in steps of the 24-bit buffer.
    glPolygonOffset(slope, bias * 16777215.0f);
}

HRESULT GLDevice::SetRenderState(D3DRENDERSTATETYPE type, DWORD value)
{
    // Callers set their whole state before every draw; only changes reach GL.
    if (DWORD(type) >= kRenderStates)
        return D3DERR_INVALIDCALL;
    CachedState& cached = mStates[type];
    if (cached.set && cached.value == value)
        return D3D_OK;
    cached.set = true;
    cached.value = value;
    switch (type) {
    case D3DRS_ZENABLE:
        applyDepthTest();
        break;
    case D3DRS_ZWRITEENABLE:
        glDepthMask(value ? GL_TRUE : GL_FALSE);
        applyDepthTest();
        break;
    case D3DRS_ZFUNC:
        glDepthFunc(compareFunc(value));
        applyDepthTest();
        break;
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        applyBlend();
        break;
    case D3DRS_CULLMODE:
        applyCull();
        break;
    case D3DRS_STENCILENABLE:
        applyStencilTest();
        break;
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
        applyStencil();
        applyStencilTest();
        break;
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
        applyStencil();
        break;
    case D3DRS_STENCILWRITEMASK:
        glStencilMask(value & 0xFF);
        applyStencilTest();
        break;
    case D3DRS_COLORWRITEENABLE:
        glColorMask((value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0);
        break;
    case D3DRS_SCISSORTESTENABLE:
        if (value)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
        break;
    case D3DRS_SLOPESCALEDEPTHBIAS:
    case D3DRS_DEPTHBIAS:
        applyDepthBias();
        break;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
        // Applied per draw by the pixel stage. Only a greater-or-equal test
        // is run; other functions draw as if it were off.
        mAlphaTested = state(D3DRS_ALPHATESTENABLE) && state(D3DRS_ALPHAFUNC) == D3DCMP_GREATEREQUAL;
        break;
    default:
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT GLDevice::SetScissorRect(const RECT* rect)
{
    if (!rect || rect->right < rect->left || rect->bottom < rect->top)
        return D3DERR_INVALIDCALL;
    mScissor = *rect;
    mScissorDirty = true;
    return D3D_OK;
}

HRESULT GLDevice::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture)
{
    if (sampler >= DWORD(kSamplers))
        return D3DERR_INVALIDCALL;
    GLTexture* glTexture = static_cast<GLTexture*>(static_cast<IDirect3DTexture9*>(texture));
    if (glTexture && glTexture->pool() == D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if (mTextures[sampler] == glTexture && glTexture)
        return D3D_OK;
    mTextures[sampler] = glTexture;
    glActiveTexture(GL_TEXTURE0 + sampler);
    glBindTexture(GL_TEXTURE_2D, glTexture ? glTexture->name() : 0);
    return D3D_OK;
}

HRESULT GLDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= DWORD(kSamplers))
        return D3DERR_INVALIDCALL;
    if (DWORD(type) >= kSamplerStateTypes)
        return D3DERR_INVALIDCALL;
    CachedState& cached = mSamplerStates[sampler][type];
    if (cached.set && cached.value == value)
        return D3D_OK;
    cached.set = true;
    cached.value = value;
    GLuint object = mSamplers[sampler];
    switch (type) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
        glSamplerParameteri(object, type == D3DSAMP_ADDRESSU ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T,
                            value == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        return D3D_OK;
    case D3DSAMP_MAGFILTER:
        glSamplerParameteri(object, GL_TEXTURE_MAG_FILTER, value == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        return D3D_OK;
    case D3DSAMP_MINFILTER:
    case D3DSAMP_MIPFILTER: {
        (type == D3DSAMP_MINFILTER ? mMinFilter : mMipFilter)[sampler] = value;
        bool linear = mMinFilter[sampler] == D3DTEXF_LINEAR;
        GLint filter;
        switch (mMipFilter[sampler]) {
        case D3DTEXF_POINT:
            filter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            break;
        case D3DTEXF_LINEAR:
            filter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            break;
        default:
            filter = linear ? GL_LINEAR : GL_NEAREST;
            break;
        }
        glSamplerParameteri(object, GL_TEXTURE_MIN_FILTER, filter);
        return D3D_OK;
    }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT GLDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE*)
{
    if (!texture || width == 0 || height == 0 || width > 16384 || height > 16384)
        return D3DERR_INVALIDCALL;
    bool block = isBlockFormat(format);
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8 && !block)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (block || pool != D3DPOOL_DEFAULT))
        return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    makeCurrent();
    *texture = new GLTexture(this, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT GLDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                            DWORD, BOOL, IDirect3DSurface9** surface, HANDLE*)
{
    if (!surface || width == 0 || height == 0 || format != D3DFMT_D24S8 || multiSample != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    makeCurrent();
    *surface = new GLSurface(this, GLSurface::Kind::DepthStencil, width, height, format, D3DPOOL_DEFAULT);
    return D3D_OK;
}

HRESULT GLDevice::CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, HANDLE*)
{
    if (!buffer || length == 0 || pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    makeCurrent();
    *buffer = new GLVertexBuffer(this, length);
    return D3D_OK;
}

HRESULT GLDevice::CreateIndexBuffer(UINT length, DWORD, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                                    HANDLE*)
{
    if (!buffer || length == 0 || format != D3DFMT_INDEX16 || pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    makeCurrent();
    *buffer = new GLIndexBuffer(this, length);
    return D3D_OK;
}

HRESULT GLDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration)
{
    if (!elements || !declaration)
        return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    for (const D3DVERTEXELEMENT9* e = elements; e->Stream != 0xFF; ++e) {
        bool typeOk = e->Type <= D3DDECLTYPE_FLOAT4 || e->Type == D3DDECLTYPE_UBYTE4;
        if (list.size() >= kAttributes || e->Stream >= kStreams || !typeOk || e->UsageIndex >= kAttributes)
            return D3DERR_INVALIDCALL;
        list.push_back(*e);
    }
    *declaration = new GLDeclaration(this, std::move(list));
    return D3D_OK;
}

HRESULT GLDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    GLDeclaration* next = static_cast<GLDeclaration*>(declaration);
    if (next == mDeclaration)
        return D3D_OK;
    mDeclaration = next;
    mAttributesDirty = true;
    return D3D_OK;
}

HRESULT GLDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    mVertexShader = shader ? static_cast<GLVertexShader*>(shader)->shader.get() : nullptr;
    return D3D_OK;
}

HRESULT GLDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    mPixelShader = shader ? static_cast<GLPixelShader*>(shader)->shader.get() : nullptr;
    return D3D_OK;
}

HRESULT GLDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    if (stream >= UINT(kStreams))
        return D3DERR_INVALIDCALL;
    Stream next;
    next.buffer = buffer ? &static_cast<GLVertexBuffer*>(buffer)->buffer : nullptr;
    next.offset = offset;
    next.stride = stride;
    Stream& current = mStreams[stream];
    if (current.buffer == next.buffer && current.offset == offset && current.stride == stride)
        return D3D_OK;
    current = next;
    mAttributesDirty = true;
    return D3D_OK;
}

HRESULT GLDevice::SetIndices(IDirect3DIndexBuffer9* indices)
{
    mIndices = indices ? &static_cast<GLIndexBuffer*>(indices)->buffer : nullptr;
    return D3D_OK;
}

int GLDevice::slotFor(Stage stage, const std::string& name)
{
    auto found = mSlotIndex[stage].find(name);
    if (found != mSlotIndex[stage].end())
        return found->second;
    int slot = int(mRegisters.size());
    mRegisters.emplace_back();
    mSlotIndex[stage].emplace(name, slot);
    return slot;
}

void GLDevice::setConstant(int slot, const float* data, UINT floats)
{
    if (slot < 0 || std::size_t(slot) >= mRegisters.size())
        return;
    Register& reg = mRegisters[std::size_t(slot)];
    // Callers set every constant before every draw: values already held
    // keep their version, so the program is not sent them again.
    if (reg.values.size() >= floats) {
        if (sameFloats(reg.values.data(), data, floats))
            return;
    } else {
        // Writing n registers leaves the ones after them as they were.
        reg.values.resize(floats, 0.0f);
    }
    // The matrices change from draw to draw; at a known size their copy is
    // a few moves.
    if (floats == 16)
        std::memcpy(reg.values.data(), data, 16 * sizeof(float));
    else if (floats == 4)
        std::memcpy(reg.values.data(), data, 4 * sizeof(float));
    else
        std::memcpy(reg.values.data(), data, floats * sizeof(float));
    reg.version = ++mRegisterVersion;
    mLastChangedSlot = slot;
}

void GLDevice::flushDraws()
{
    glFlush();
    mDrawsSinceFlush = 0;
    mTrianglesSinceFlush = 0;
    mPartTriangles = std::min(mPartTriangles * 2, kMostPartTriangles);
}

GLDevice::LinkedProgram* GLDevice::linkedProgram(GLShader* vertex, GLShader* pixel, bool alphaTest)
{
    // Draws mostly repeat the last pair; a shader's release forgets it.
    auto key = std::make_tuple(vertex, pixel, alphaTest);
    if (mLastLinked && mLastKey == key)
        return mLastLinked;
    auto found = mPrograms.find(key);
    if (found != mPrograms.end()) {
        if (found->second.failed)
            return nullptr;
        mLastKey = key;
        mLastLinked = &found->second;
        return mLastLinked;
    }
    LinkedProgram& linked = mPrograms[key];
    linked.program = glCreateProgram();
    GLuint pixelStage = pixel->variant(alphaTest);
    GLint ok = GL_FALSE;
    if (pixelStage) {
        glAttachShader(linked.program, vertex->shader);
        glAttachShader(linked.program, pixelStage);
        glLinkProgram(linked.program);
        glGetProgramiv(linked.program, GL_LINK_STATUS, &ok);
    }
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(linked.program, GL_INFO_LOG_LENGTH, &length);
        std::string log(std::size_t(std::max(length, 1)), '\0');
        glGetProgramInfoLog(linked.program, length, nullptr, &log[0]);
        // The pair stays marked as failed, so this is said once, not per draw.
        std::fprintf(stderr,
                     "d3d9: linking a vertex and pixel shader failed; draws with them are "
                     "skipped\n%s\n",
                     log.c_str());
        linked.failed = true;
        return nullptr;
    }
    glUseProgram(linked.program);
    mBoundProgram = linked.program;
    GLint count = 0;
    glGetProgramiv(linked.program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char buffer[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(linked.program, GLuint(i), sizeof buffer, &length, &size, &type, buffer);
        std::string name(buffer, std::size_t(length));
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
            name.resize(name.size() - 3);
        GLint location = glGetUniformLocation(linked.program, name.c_str());
        if (name == "qx_PosFixup") {
            linked.posFixup = location;
        } else if (name == "qx_AlphaTest") {
            linked.alphaTest = location;
        } else if (isSamplerType(type)) {
            glUniform1i(location, trailingNumber(name));
        } else {
            Stage stage = vertex->declares(name) ? kVertexStage : kPixelStage;
            linked.uniforms.push_back({location, slotFor(stage, name), type, size, 0});
        }
    }
    checkGLError("program link");
    return &linked;
}

bool GLDevice::linkProgram(GLShader* vertex, GLShader* pixel, bool alphaTest)
{
    if (!vertex || !pixel || !makeCurrent())
        return false;
    return linkedProgram(vertex, pixel, alphaTest) != nullptr;
}

bool GLDevice::activeUniforms(GLShader* vertex, GLShader* pixel, std::vector<std::string>* names)
{
    if (!vertex || !pixel || !names || !makeCurrent())
        return false;
    LinkedProgram* program = linkedProgram(vertex, pixel, false);
    if (!program)
        return false;
    GLint count = 0;
    glGetProgramiv(program->program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char buffer[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program->program, GLuint(i), sizeof buffer, &length, &size, &type, buffer);
        std::string name(buffer, std::size_t(length));
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
            name.resize(name.size() - 3);
        if (name.compare(0, 3, "qx_") != 0)
            names->push_back(name);
    }
    return true;
}

void GLDevice::uploadUniforms(LinkedProgram* program)
{
    if (program->uploadedThrough == mRegisterVersion)
        return;
    // One register changed since every binding was last brought up to date
    // (a matrix between two draws of one program, the common case): only
    // that register's binding can be behind.
    const bool oneChanged = program->uploadedThrough != 0 && program->uploadedThrough + 1 == mRegisterVersion;
    program->uploadedThrough = mRegisterVersion;
    for (UniformBinding& binding : program->uniforms) {
        if (oneChanged && binding.slot != mLastChangedSlot)
            continue;
        const Register& reg = mRegisters[std::size_t(binding.slot)];
        if (reg.version == binding.uploaded || reg.values.empty())
            continue;
        binding.uploaded = reg.version;
        const float* values = reg.values.data();
        GLsizei registers = GLsizei(reg.values.size() / 4);
        switch (binding.type) {
        case GL_FLOAT_MAT4:
            glUniformMatrix4fv(binding.location, std::min(binding.size, registers / 4), GL_TRUE, values);
            break;
        case GL_FLOAT_VEC4:
            glUniform4fv(binding.location, std::min(binding.size, registers), values);
            break;
        default:
            uploadNarrowUniform(binding, reg);
            break;
        }
    }
}

void GLDevice::uploadNarrowUniform(const UniformBinding& binding, const Register& reg)
{
    // Narrower uniforms take the leading components of each register.
    const float* values = reg.values.data();
    GLsizei registers = GLsizei(reg.values.size() / 4);
    int width = binding.type == GL_FLOAT_VEC3 ? 3 : binding.type == GL_FLOAT_VEC2 ? 2 : 1;
    GLsizei n = std::min(binding.size, std::max(registers, 1));
    std::vector<float> packed;
    for (GLsizei r = 0; r < n; ++r)
        for (int c = 0; c < width; ++c) {
            std::size_t index = std::size_t(r) * 4 + std::size_t(c);
            packed.push_back(index < reg.values.size() ? values[index] : 0.0f);
        }
    if (width == 3)
        glUniform3fv(binding.location, n, packed.data());
    else if (width == 2)
        glUniform2fv(binding.location, n, packed.data());
    else
        glUniform1fv(binding.location, n, packed.data());
}

void GLDevice::bindAttributes()
{
    if (!mAttributesDirty)
        return;
    mAttributesDirty = false;
    std::uint32_t enabled = 0;
    for (const D3DVERTEXELEMENT9& element : mDeclaration->elements) {
        const Stream& stream = mStreams[element.Stream];
        if (!stream.buffer || !stream.buffer->name())
            continue;
        GLint components = element.Type == D3DDECLTYPE_UBYTE4 ? 4 : GLint(element.Type) + 1;
        GLenum type = element.Type == D3DDECLTYPE_UBYTE4 ? GL_UNSIGNED_BYTE : GL_FLOAT;
        glBindBuffer(GL_ARRAY_BUFFER, stream.buffer->name());
        glVertexAttribPointer(element.UsageIndex, components, type, GL_FALSE, GLsizei(stream.stride),
                              reinterpret_cast<const void*>(std::uintptr_t(stream.offset + element.Offset)));
        glEnableVertexAttribArray(element.UsageIndex);
        enabled |= 1u << element.UsageIndex;
    }
    for (GLuint i = 0; i < GLuint(kAttributes); ++i)
        if ((mEnabledAttributes & (1u << i)) && !(enabled & (1u << i)))
            glDisableVertexAttribArray(i);
    mEnabledAttributes = enabled;
}

HRESULT GLDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT primCount)
{
    if (type != D3DPT_TRIANGLELIST || !mVertexShader || !mPixelShader || !mDeclaration || !mIndices ||
        !mIndices->name())
        return D3DERR_INVALIDCALL;
    if (primCount == 0)
        return D3D_OK;
    if ((std::uint64_t(startIndex) + std::uint64_t(primCount) * 3) * 2 > mIndices->size())
        return D3DERR_INVALIDCALL;
    if (!stillCurrent())
        return D3DERR_INVALIDCALL;
    if (drawsToWindow() && depthStencilInUse())
        leaveWindow();
    if (!bindTargets())
        return D3DERR_INVALIDCALL;
    const bool alphaTest = mAlphaTested;
    // Draws mostly repeat the last pair, so that is checked here, in line.
    LinkedProgram* program = mLastLinked;
    if (!program || std::get<0>(mLastKey) != mVertexShader || std::get<1>(mLastKey) != mPixelShader ||
        std::get<2>(mLastKey) != alphaTest)
        program = linkedProgram(mVertexShader, mPixelShader, alphaTest);
    if (!program)
        return D3DERR_INVALIDCALL;
    if (mBoundProgram != program->program) {
        glUseProgram(program->program);
        mBoundProgram = program->program;
    }
    uploadUniforms(program);
    if (program->posFixup >= 0 && (program->fixupWidth != mViewportWidth || program->fixupHeight != mViewportHeight)) {
        program->fixupWidth = mViewportWidth;
        program->fixupHeight = mViewportHeight;
        glUniform4f(program->posFixup, 1.0f / float(mViewportWidth), 1.0f / float(mViewportHeight), 0.0f, 0.0f);
    }
    if (program->alphaTest >= 0) {
        float reference = float(state(D3DRS_ALPHAREF) & 0xFF) / 255.0f;
        if (reference != program->alphaReference) {
            program->alphaReference = reference;
            glUniform4f(program->alphaTest, 1.0f, reference, 0.0f, 0.0f);
        }
    }
    bindAttributes();
    if (mBoundIndices != mIndices->name()) {
        mBoundIndices = mIndices->name();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBoundIndices);
    }
    const void* first = reinterpret_cast<const void*>(std::uintptr_t(startIndex) * 2);
    const GLsizei count = GLsizei(primCount * 3);
    // A range the caller gives (within what 16-bit indices can name) spares
    // the driver a pass over the indices to find it; the whole index space
    // stands for a range not given.
    if (numVertices > 0 && minIndex <= 0xFFFFu && numVertices <= 0x10000u - minIndex) {
        const GLuint last = GLuint(minIndex + numVertices - 1);
        if (baseVertex == 0)
            glDrawRangeElements(GL_TRIANGLES, minIndex, last, count, GL_UNSIGNED_SHORT, first);
        else
            glDrawRangeElementsBaseVertex(GL_TRIANGLES, minIndex, last, count, GL_UNSIGNED_SHORT, first, baseVertex);
    } else if (baseVertex == 0) {
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, first);
    } else {
        glDrawElementsBaseVertex(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, first, baseVertex);
    }
    mTrianglesSinceFlush += primCount;
    if (++mDrawsSinceFlush >= kFlushDraws || mTrianglesSinceFlush >= mPartTriangles)
        flushDraws();
    // Depth written: the surface no longer holds only the far plane. The
    // test was on for this draw (it writes), and is worked out again when
    // the writes go off.
    if (mDepthStencil && state(D3DRS_ZWRITEENABLE) && state(D3DRS_ZENABLE))
        mDepthStencil->setDepthAtFarPlane(false);
    // Kept out of the call when off: it runs for every draw.
    if (mDebug)
        checkGLError("DrawIndexedPrimitive");
    return D3D_OK;
}

}  // namespace d3d9gl
