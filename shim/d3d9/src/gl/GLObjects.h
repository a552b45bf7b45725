// The OpenGL objects behind the Direct3D 9-shaped interfaces.
//
// Orientation: every render target is a framebuffer attachment whose
// memory row 0 is the top of the picture, so textures, render targets,
// scissor rectangles and read-back share one top-left origin. Vertex stages
// mirror clip y to get there (and add Direct3D 9's half-pixel offset);
// glClipControl gives Direct3D's depth range 0..1.
//
// The back buffer is the exception while it has the window's size: it is
// then drawn straight into the window's own framebuffer (row 0 at the
// bottom) under an upper-left clip origin, which undoes the vertex stage's
// mirror together with GL's winding and edge rule, so coverage stays exact;
// scissor rectangles and read-back are flipped, and Present only swaps. Blitting an offscreen
// back buffer into the window makes a software rasteriser finish the whole
// frame before the next one can start. The window's framebuffer has no
// depth or stencil the device can count on (callers create the window), so
// a frame whose back-buffer draws test or write depth or stencil moves to
// the offscreen back buffer on its first such draw, and the next frame
// starts there too.
#pragma once

#include "GLCommon.h"
#include "d3d9/D3DX9.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace d3d9gl {

class GLDevice;

// Every object that owns GL names registers with its device, so the device
// can delete those names while its context still exists when it goes first.
class GLTracked {
public:
    explicit GLTracked(GLDevice* device);
    virtual ~GLTracked();
    virtual void releaseGL() = 0;
    virtual bool inDefaultPool() const { return false; }
    void orphan()
    {
        releaseGL();
        mDevice = nullptr;
    }

protected:
    GLDevice* mDevice;
};

class GLTexture;

class GLSurface final : public IDirect3DSurface9, public GLTracked {
public:
    enum class Kind { TextureLevel, ColorBuffer, DepthStencil };

    GLSurface(GLTexture* container, GLDevice* device, UINT level, UINT width, UINT height);
    GLSurface(GLDevice* device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool);
    ~GLSurface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    void releaseGL() override;
    bool inDefaultPool() const override { return !mContainer && mPool == D3DPOOL_DEFAULT; }

    Kind kind() const { return mKind; }
    GLTexture* container() const { return mContainer; }
    UINT width() const { return mWidth; }
    UINT height() const { return mHeight; }
    GLuint renderbuffer() const { return mRenderbuffer; }
    // Standalone buffers (back buffer, its depth) are resized in place by Reset.
    void resize(UINT width, UINT height);
    // Bytes of the picture, rows top to bottom, for read-back.
    std::vector<std::uint8_t>* systemBits();
    // Copies level 0 back from its texture when only the texture holds it
    // (before the texture's GL name goes).
    void keepBitsFromGPU();
    // Level 0 was sent whole from elsewhere (an image file): a later lock
    // reads it back rather than finding an old or empty copy.
    void noteSentWhole();
    // A depth-stencil surface whose depth is 1.0, the far plane, all over:
    // cleared whole to it, with no depth written since.
    bool depthAtFarPlane() const { return mDepthAtFarPlane; }
    void setDepthAtFarPlane(bool atFar) { mDepthAtFarPlane = atFar; }

private:
    void allocateRenderbuffer();
    void readBackLevel0();

    Kind mKind;
    GLTexture* mContainer = nullptr;
    UINT mLevel = 0;
    UINT mWidth, mHeight;
    D3DFORMAT mFormat;
    D3DPOOL mPool;
    ULONG mRefs = 1;
    GLuint mRenderbuffer = 0;
    // The bits a lock works on. Level 0 of a default-pool texture lets it go
    // once uploaded (mBitsOnGPU) and reads it back at the next lock.
    std::vector<std::uint8_t> mLockBuffer;
    bool mBitsOnGPU = false;
    bool mLocked = false;
    // What the lock in force covers, and whether it read the bits back.
    RECT mLockedRect{};
    bool mLockedWhole = true;
    bool mLockReadOnly = false;
    bool mLockReadBack = false;
    bool mDepthAtFarPlane = false;
};

class GLTexture final : public RefCounted<IDirect3DTexture9>, public GLTracked {
public:
    GLTexture(GLDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~GLTexture() override;

    DWORD GetLevelCount() override { return mLevels; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    void releaseGL() override;
    bool inDefaultPool() const override { return mPool == D3DPOOL_DEFAULT; }

    GLuint name() const { return mTexture; }
    UINT width() const { return mWidth; }
    UINT height() const { return mHeight; }
    D3DFORMAT format() const { return mFormat; }
    D3DPOOL pool() const { return mPool; }
    DWORD usage() const { return mUsage; }
    GLSurface* level(UINT index) { return mSurfaces[index].get(); }
    // Level 0 of a system-memory texture lives here.
    std::vector<std::uint8_t>& systemBits() { return mSystem; }
    void uploadLevel0(const std::uint8_t* bits);
    // Sends only `rect` of level 0 from the whole level's bits (rows `pitch`
    // bytes apart); not for block formats.
    void uploadLevel0Rect(const std::uint8_t* bits, UINT pitch, const RECT& rect);
    // Level 0 as A8R8G8B8 rows top to bottom (block formats decoded by GL).
    bool readLevel0(std::vector<std::uint8_t>* bgra);

private:
    UINT mWidth, mHeight, mLevels;
    DWORD mUsage;
    D3DFORMAT mFormat;
    D3DPOOL mPool;
    GLuint mTexture = 0;
    std::vector<std::uint8_t> mSystem;
    std::vector<std::unique_ptr<GLSurface>> mSurfaces;
};

class GLBuffer final : public GLTracked {
public:
    GLBuffer(GLDevice* device, UINT length);
    ~GLBuffer() override;
    void releaseGL() override;
    bool inDefaultPool() const override { return true; }
    HRESULT lock(UINT offset, UINT size, void** data, DWORD flags = 0);
    HRESULT unlock();
    GLuint name() const { return mBuffer; }
    UINT size() const { return mLength; }

private:
    GLuint mBuffer = 0;
    UINT mLength = 0;
    // How far locks have reached: bytes past it have never been written and
    // are cleared when a lock first reaches them.
    UINT mWritten = 0;
    // The bytes of a buffer whose GL storage is gone with its device.
    std::vector<std::uint8_t> mShadow;
    bool mMapped = false;
    bool mLocked = false;
};

class GLVertexBuffer final : public RefCounted<IDirect3DVertexBuffer9> {
public:
    GLVertexBuffer(GLDevice* device, UINT length) : buffer(device, length) {}
    ~GLVertexBuffer() override;
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        return buffer.lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return buffer.unlock(); }
    GLBuffer buffer;
};

class GLIndexBuffer final : public RefCounted<IDirect3DIndexBuffer9> {
public:
    GLIndexBuffer(GLDevice* device, UINT length) : buffer(device, length) {}
    ~GLIndexBuffer() override;
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        return buffer.lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return buffer.unlock(); }
    GLBuffer buffer;
};

class GLDeclaration final : public RefCounted<IDirect3DVertexDeclaration9>, public GLTracked {
public:
    GLDeclaration(GLDevice* device, std::vector<D3DVERTEXELEMENT9> elements)
        : GLTracked(device), elements(std::move(elements))
    {
    }
    ~GLDeclaration() override;
    void releaseGL() override {}
    std::vector<D3DVERTEXELEMENT9> elements;
};

// One declared uniform of a shader text, as the constant table reports it.
struct ConstantDecl {
    std::string name;
    bool sampler = false;
    UINT rows = 1;  // 4 for matrices
    UINT elements = 1;
    UINT registerIndex = 0;
};

enum Stage { kVertexStage = 0, kPixelStage = 1 };

std::vector<ConstantDecl> parseUniforms(const std::string& text);
// The text handed to GL: version line, stage prelude, the engine's body and
// the epilogue that applies the half-pixel offset or the alpha test.
std::string wrapShaderText(Stage stage, const char* body, std::size_t length);
// Compiles one stage; answers 0 and fills log on failure. alphaTest builds the
// pixel stage's variant that runs the alpha test.
GLuint compileStage(Stage stage, const std::string& text, std::string* log, bool alphaTest = false);

class GLShader final : public GLTracked {
public:
    GLShader(GLDevice* device, Stage stage, GLuint shader, std::vector<ConstantDecl> decls)
        : GLTracked(device), stage(stage), shader(shader), decls(std::move(decls))
    {
    }
    ~GLShader() override;
    void releaseGL() override;
    bool declares(const std::string& name) const;
    // The compiled stage; for a pixel stage with alphaTest, the variant that
    // runs the alpha test, compiled on first use (0 when it fails).
    GLuint variant(bool alphaTest);
    Stage stage;
    GLuint shader;
    GLuint alphaTestShader = 0;
    std::vector<ConstantDecl> decls;
    // The wrapped text of a pixel stage, kept for its alpha-test variant.
    std::string text;
};

class GLVertexShader final : public RefCounted<IDirect3DVertexShader9> {
public:
    explicit GLVertexShader(std::unique_ptr<GLShader> shader) : shader(std::move(shader)) {}
    std::unique_ptr<GLShader> shader;
};

class GLPixelShader final : public RefCounted<IDirect3DPixelShader9> {
public:
    explicit GLPixelShader(std::unique_ptr<GLShader> shader) : shader(std::move(shader)) {}
    std::unique_ptr<GLShader> shader;
};

class GLDevice final : public RefCounted<IDirect3DDevice9> {
public:
    static HRESULT create(SDL_Window* window, const D3DPRESENT_PARAMETERS& params, GLDevice** device);
    ~GLDevice() override;

    // A frame's first call: it makes the device's context current, so that
    // states set before the frame's BeginScene reach it. A GL context is
    // never lost, so the answer is always D3D_OK.
    HRESULT TestCooperativeLevel() override
    {
        makeCurrent();
        return D3D_OK;
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                          const POINT* destinationPoint) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* shared) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primCount) override;

    // Shader constant registers, shared by every program of a stage: a name
    // keeps its register (slot) for the device's life.
    int constantSlot(Stage stage, const std::string& name) { return slotFor(stage, name); }
    void setConstant(int slot, const float* data, UINT floats);
    // Tells this device from any other, one made later at the same address too.
    std::uint64_t serial() const { return mSerial; }

    void track(GLTracked* object) { mTracked.insert(object); }
    void untrack(GLTracked* object);
    void forgetTexture(GLTexture* texture);
    void forgetSurface(GLSurface* surface);
    void forgetBuffer(GLBuffer* buffer);
    void forgetShader(GLShader* shader);
    void forgetDeclaration(GLDeclaration* declaration);
    // Makes this device's context current on the calling thread, asking SDL
    // which one is.
    bool makeCurrent();
    UINT defaultPoolCount() const;
    // The caller keeps its objects through resets (D3D9Shim_KeepObjectsOnReset).
    void keepObjectsOnReset() { mKeepObjectsOnReset = true; }
    // Puts the frame the last Present handed to the driver on screen, if it
    // is not there yet. Present only flushes: the swap waits for the whole
    // frame to be drawn, so it is left until the window's framebuffer is next
    // used, which lets the next frame's work run while the driver draws.
    void showPresentedFrame()
    {
        if (mSwapPending)
            swapPresentedFrame();
    }
    // The uniforms (samplers included) the linked pair really uses, the
    // layer's own left out. False when the pair does not link.
    bool activeUniforms(GLShader* vertex, GLShader* pixel, std::vector<std::string>* names);
    // Links the pair (without the alpha test) ahead of its first draw.
    bool linkProgram(GLShader* vertex, GLShader* pixel, bool alphaTest = false);

private:
    static constexpr int kSamplers = 16;
    static constexpr int kStreams = 16;
    static constexpr int kAttributes = 16;

    struct Register {
        std::vector<float> values;
        std::uint64_t version = 0;
    };
    struct UniformBinding {
        GLint location;
        int slot;
        GLenum type;
        GLint size;
        std::uint64_t uploaded;
    };
    struct LinkedProgram {
        GLuint program = 0;
        bool failed = false;
        std::vector<UniformBinding> uniforms;
        GLint posFixup = -1;
        GLint alphaTest = -1;
        UINT fixupWidth = 0, fixupHeight = 0;
        float alphaReference = -2.0f;
        // The register version when every binding was last brought up to
        // date: while no register changes, a draw sends nothing.
        std::uint64_t uploadedThrough = 0;
    };
    struct Stream {
        GLBuffer* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };

    GLDevice(SDL_Window* window, SDL_GLContext context);
    void initialise(const D3DPRESENT_PARAMETERS& params);
    void applyDefaultStates();
    bool bindTargets();
    // Decides, at the start of a frame, whether the back buffer is the window.
    void startFrame();
    bool drawsToWindow() const { return mFrameDirect && mRenderTarget == mBackBuffer; }
    // Whether the next draw reads or writes the depth-stencil surface.
    bool depthStencilInUse() const { return mDepthStencil && (mDepthTestMatters || mStencilTestMatters); }
    // Moves the frame drawn so far into the offscreen back buffer.
    void leaveWindow();
    void swapPresentedFrame();
    void applyScissor();
    void applyPendingDepthClear();
    void applyStencil();
    // Whether a depth or stencil test as set can change a pixel or a buffer.
    bool depthTestMatters() const;
    // A clear of the bound depth-stencil surface's depth, to the far plane
    // (1.0) or not.
    void noteDepthClear(bool toFarPlane);
    bool stencilTestMatters() const;
    void applyDepthTest();
    void applyStencilTest();
    void applyBlend();
    void applyCull();
    void applyDepthBias();
    // The draws' makeCurrent: asks SDL only when a device of ours may have
    // made another context current since this one was last made or found so.
    bool stillCurrent();
    LinkedProgram* linkedProgram(GLShader* vertex, GLShader* pixel, bool alphaTest);
    void uploadUniforms(LinkedProgram* program);
    // Hands what was issued so far to the driver without waiting for it.
    void flushDraws();
    // Out of line: each draw's path sends whole registers and matrices.
    [[gnu::noinline]] void uploadNarrowUniform(const UniformBinding& binding, const Register& reg);
    void bindAttributes();
    int slotFor(Stage stage, const std::string& name);

    SDL_Window* mWindow;
    SDL_GLContext mContext;
    const std::uint64_t mSerial;
    D3DPRESENT_PARAMETERS mParams{};
    bool mInScene = false;
    // QX_GL_DEBUG, read once: draws check for driver errors only with it.
    bool mDebug = false;
    bool mKeepObjectsOnReset = false;

    GLuint mFramebuffer = 0;
    GLuint mPresentFramebuffer = 0;
    // Signalled once the driver has drawn the last presented frame.
    GLsync mFrameFence = nullptr;
    // Present has flushed a frame the window has not swapped in yet.
    bool mSwapPending = false;
    GLuint mVertexArray = 0;
    std::array<GLuint, kSamplers> mSamplers{};
    std::array<DWORD, kSamplers> mMinFilter{}, mMipFilter{};

    GLSurface* mBackBuffer = nullptr;
    GLSurface* mAutoDepth = nullptr;
    GLSurface* mRenderTarget = nullptr;
    GLSurface* mDepthStencil = nullptr;
    GLuint mAttachedColor = 0, mAttachedDepth = 0;
    bool mAttachedColorIsTexture = false;
    UINT mViewportWidth = 1, mViewportHeight = 1;
    GLuint mBoundFramebuffer = 0;
    RECT mScissor{};
    bool mScissorDirty = true;

    // The back buffer of this frame lives in the window's framebuffer.
    bool mFrameDirect = false;
    bool mLeftWindowThisFrame = false;
    // What the bound target was when front face and scissor were last given.
    bool mDrawingToWindow = false;
    // Clears of the automatic depth-stencil surface made while the frame was
    // in the window, replayed when the surface is next attached.
    bool mPendingDepthClear = false, mPendingStencilClear = false;
    float mPendingDepth = 1.0f;
    GLint mPendingStencil = 0;

    // Looked up on every draw, so kept in flat tables indexed by the state's
    // number; set tells a value given from one never given.
    struct CachedState {
        DWORD value = 0;
        bool set = false;
    };
    static constexpr DWORD kRenderStates = 256;
    static constexpr DWORD kSamplerStateTypes = 16;
    std::array<CachedState, kRenderStates> mStates{};
    std::array<std::array<CachedState, kSamplerStateTypes>, kSamplers> mSamplerStates{};
    GLuint mBoundIndices = 0;
    DWORD state(D3DRENDERSTATETYPE type) const { return DWORD(type) < kRenderStates ? mStates[type].value : 0; }
    // What every draw asks of the render states, worked out when they
    // change (applyDepthTest, applyStencilTest, the alpha states) rather
    // than on each draw.
    bool mDepthTestMatters = false;
    bool mStencilTestMatters = false;
    bool mAlphaTested = false;

    std::array<GLTexture*, kSamplers> mTextures{};
    std::array<Stream, kStreams> mStreams{};
    GLDeclaration* mDeclaration = nullptr;
    GLBuffer* mIndices = nullptr;
    bool mAttributesDirty = true;
    std::uint32_t mEnabledAttributes = 0;
    GLShader* mVertexShader = nullptr;
    GLShader* mPixelShader = nullptr;
    // Keyed by the two stages and whether the pixel stage runs the alpha test.
    std::map<std::tuple<GLShader*, GLShader*, bool>, LinkedProgram> mPrograms;
    std::tuple<GLShader*, GLShader*, bool> mLastKey{};
    LinkedProgram* mLastLinked = nullptr;
    GLuint mBoundProgram = 0;

    std::unordered_map<std::string, int> mSlotIndex[2];
    std::vector<Register> mRegisters;
    std::uint64_t mRegisterVersion = 0;
    // The register the last version went to.
    int mLastChangedSlot = -1;
    // A frame of many draws goes to the driver in parts, not only at
    // Present: a software rasteriser starts on the part queued so far while
    // the rest is still being issued, instead of starting after the frame's
    // last draw (a hardware driver sends its command buffer when full for
    // the same reason). A part ends after kFlushDraws draws, or with the draw
    // that brings its triangles to mPartTriangles. A frame's first part is
    // small, so that the rasteriser starts early in a frame of a few heavy
    // draws too; each part after it may hold twice the triangles of the one
    // before, up to kMostPartTriangles, because every part costs the
    // rasteriser a fixed setup of its own (about a tenth of a millisecond
    // under llvmpipe), which a frame of a hundred heavy draws must not pay a
    // hundred times.
    static constexpr UINT kFlushDraws = 1000;
    static constexpr UINT kFirstPartTriangles = 4096;
    static constexpr UINT kMostPartTriangles = 200000;
    UINT mDrawsSinceFlush = 0;
    UINT mTrianglesSinceFlush = 0;
    UINT mPartTriangles = kFirstPartTriangles;

    std::unordered_set<GLTracked*> mTracked;
};

}  // namespace d3d9gl
