#pragma once

#include <array>
#include <cstdint>

#include "d3d9/D3DX9.h"
#include "render/QXContext.h"
#include "render/d3d9/DeviceStateShadow.h"

class DirectX9Program;
class DirectX9Texture;
class QXRenderWindow;

// The device interface over the Direct3D 9-shaped layer. One instance lives
// with the application; its device is created once the window exists and is
// reset in place on every RESIZE or VISIBLE of the stage.
class DirectX9Context : public QXContext {
public:
    DirectX9Context();
    ~DirectX9Context() override;

    // Releases the surfaces, the device and the Direct3D object; the context
    // itself stays (it is never queued for deletion).
    void dispose() override;

    // Throws "D3DXCheckVersion Failed", "Direct3DCreate9 Failed" or
    // "D3D CreateDevice Failed".
    void createDevice(QXRenderWindow* stage);
    // Dispatches LOSTED, releases the surfaces and, when the window is visible
    // and has a size, resets the device to it. Always true.
    bool resetDevice(QXRenderWindow* stage);
    void onStageChange(void* event);
    // Puts the last presented frame on screen now. Present returns while the
    // driver still draws the frame, and the window takes it when the next
    // frame starts drawing; a frame loop calls this before it sleeps.
    void showPresentedFrame();

    QXIndexBuffer* createIndexBuffer(int numIndices) override;
    QXVertexBuffer* createVertexBuffer(int numVertices, int floatsPerVertex) override;
    QXDeclaration* createDeclaration() override;
    QXProgram* createProgram(const char* vertexSource, const char* pixelSource) override;
    QXTexture* createTexture(int width, int height, int format, bool renderTarget, bool flag,
                             QXBitmapData* pixels) override;
    QXTexture* createTextureFromBytes(QXByteArray* bytes, int format) override;
    bool keepsObjectsOnReset() const override { return mKeepsObjects; }
    void addDeclarationElement(int usageIndex, int offsetInFloats, int format, int stream) override;

    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* depthSurface = nullptr;
    D3DCAPS9 caps{};
    D3DDISPLAYMODE displayMode{};
    D3DPRESENT_PARAMETERS presentParameters{};
    DirectX9Program* currentProgram = nullptr;
    // The alpha test in force, to mark the programs drawn under it; a reset
    // brings back the device's default (off).
    bool alphaTestOn = false;

    // The declaration under construction: seven elements and the end marker.
    static D3DVERTEXELEMENT9 pendingElements[8];
    static int pendingCount;

protected:
    void doBeginFrame() override;
    void doEndFrame() override;
    void doClear(float red, float green, float blue, float alpha, float depth, int stencil, int mask) override;
    void doSetDeclaration(QXDeclaration* declaration) override;
    void doUploadTexture(QXTexture* texture, QXBitmapData* pixels, int format) override;
    void doUploadTextureFromBytes(QXTexture* texture, QXByteArray* bytes, int format) override;
    void doUpdateTextureRect(QXTexture* texture, const QXBitmapData& pixels, int x, int y) override;
    bool readTexture(QXTexture* texture, QXBitmapData* bitmap) override;
    void doCopyToBitmapData(QXTexture* renderTarget, QXBitmapData* bitmap) override;
    void doDrawIndexed(QXIndexBuffer* indexBuffer, int firstIndex, int numTriangles, int firstVertex,
                       int numVertices) override;
    void doPresent() override;
    void doSetBlendMode(int source, int destination) override;
    void doSetColorWrite(bool red, bool green, bool blue, bool alpha) override;
    void doSetCullMode(int mode) override;
    void doSetDepthBias(float slopeScaleBias, float depthBias) override;
    void doSetDepthTest(bool depthMask, int compareMode) override;
    void doSetAlphaTest(bool enable, int reference) override;
    void doSetProgram(QXProgram* program) override;
    void doSetProgramForm(QXProgram* form) override;
    void doSetProgramMatrix(int pixelStage, int constantId, const QXMatrix3D* matrix, int transposed) override;
    void doSetProgramVectors(int pixelStage, int constantId, const float* data, int count) override;
    void doTargetBackBuffer() override;
    void doTargetTexture(QXTexture* texture, bool useDepthStencil, int unused1, int unused2) override;
    void doSetScissor(QXRectangle* rect) override;
    void doSetStencilOps(int face, int compareMode, int bothPass, int depthFail, int stencilFail) override;
    void doSetStencilRef(int reference, int readMask, int writeMask) override;
    void doBindTexture(int sampler, QXTexture* texture, bool wrap, bool pointFilter) override;
    void doBindVertexBuffer(QXVertexBuffer* buffer, int stream) override;

private:
    void setRenderState(D3DRENDERSTATETYPE type, DWORD value)
    {
        if (mShadow.renderStateChanges(type, value))
            device->SetRenderState(type, value);
    }
    void setSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
    {
        if (mShadow.samplerStateChanges(sampler, type, value))
            device->SetSamplerState(sampler, type, value);
    }

    // What the device was last given for one of the things every draw sets
    // again (a sampler's texture with its filter and address mode, a vertex
    // stream with its stride, the vertex declaration, the index buffer), so
    // that setting the same again costs a compare. A device object's address
    // alone does not tell it from one made later where a released one was:
    // an entry holds only while the context has made no object of its kind
    // since it was taken (`made` is that kind's count then).
    struct BoundObject {
        const void* object = nullptr;
        DWORD first = 0, second = 0;
        std::uint64_t made = 0;
        bool known = false;
    };
    static constexpr DWORD kBoundSamplers = 16;
    static constexpr UINT kBoundStreams = 4;

    void forgetBoundObjects()
    {
        mBoundTextures.fill(BoundObject());
        mBoundStreams.fill(BoundObject());
        mBoundDeclaration = mBoundIndices = BoundObject();
    }
    // Whether the device already holds object (with its two settings) as
    // bound says; if not, bound takes it.
    static bool held(BoundObject& bound, const void* object, DWORD first, DWORD second, std::uint64_t made)
    {
        if (bound.known && bound.object == object && bound.first == first && bound.second == second &&
            bound.made == made)
            return true;
        bound = BoundObject{object, first, second, made, true};
        return false;
    }
    // Sends the BeginScene and the clear that doBeginFrame and doClear held
    // back, before anything that draws, reads or changes what they act on.
    void releaseFrameStart()
    {
        if (mFrameStartHeld)
            sendFrameStart();
    }
    void sendFrameStart();
    void fillRenderTarget(DirectX9Texture* target, const QXBitmapData& pixels);
    void clearNow(float red, float green, float blue, float alpha, float depth, int stencil, int mask);

    struct HeldClear {
        float red = 0, green = 0, blue = 0, alpha = 0, depth = 1;
        int stencil = 0;
        int mask = 0;
    };

    QXRenderWindow* mWindow = nullptr;
    // The device keeps its objects through a reset (our GL layer, whose
    // context is never lost): a reset only resizes the back buffer.
    bool mKeepsObjects = false;
    DeviceStateShadow mShadow;
    std::array<BoundObject, kBoundSamplers> mBoundTextures{};
    // Counts the device textures this context has made.
    std::uint64_t mTexturesMade = 0;
    std::array<BoundObject, kBoundStreams> mBoundStreams{};
    BoundObject mBoundDeclaration, mBoundIndices;
    // Counts the buffers and declarations this context has made.
    std::uint64_t mInputsMade = 0;
    // BeginScene puts the frame presented last on screen, which waits for
    // the driver to finish drawing it. Held back, with the frame's first
    // clear, until the frame's first draw, the walk of the display list
    // before it (which mostly queues images) runs while the driver finishes.
    bool mFrameStartHeld = false;
    bool mClearHeld = false;
    HeldClear mHeldClear;
};
