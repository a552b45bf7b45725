#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "render/QXContext.h"
#include "render/null/NullDeviceState.h"
#include "render/null/NullDeviceStats.h"
#include "render/null/NullSurface.h"
#include "render/null/NullVertexElement.h"

// The device interface kept in memory. Textures and render targets are
// pixel arrays, buffers keep their data, clears fill the target; nothing is
// rasterised. Draws and state calls are counted and the last state is kept,
// so the display list and the caches run and are checked without a GL
// driver, and benchmarks see the engine's own cost of a frame. Image files
// are checked by their header, not decoded: their surface is blank at the
// file's size. Programs compile whatever they are given.
class NullContext : public QXContext {
public:
    // A back buffer of the given size (none when zero) is the first target.
    explicit NullContext(int backBufferWidth = 0, int backBufferHeight = 0);

    // Dispatches LOSTED, as a device reset does; until the next endFrame,
    // textures upload on the spot.
    void resetDevice();

    const NullDeviceStats& stats() const { return *mStats; }
    const NullDeviceState& state() const { return mState; }
    // The last values written to a constant: four floats a vector, sixteen
    // for a matrix; empty when never written. Constants are registers of the
    // device here, kept whether or not a program is bound.
    const std::vector<float>& getConstants(int pixelStage, int constantId) const;
    // Null without a back buffer.
    const NullSurface* getBackBuffer() const { return mBackBuffer.get(); }

    void doBeginFrame() override;
    void doEndFrame() override;
    void doClear(float red, float green, float blue, float alpha, float depth, int stencil, int mask) override;
    QXIndexBuffer* createIndexBuffer(int numIndices) override;
    QXVertexBuffer* createVertexBuffer(int numVertices, int floatsPerVertex) override;
    QXDeclaration* createDeclaration() override;
    void doSetDeclaration(QXDeclaration* declaration) override;
    QXProgram* createProgram(const char* vertexSource, const char* pixelSource) override;
    QXTexture* createTexture(int width, int height, int format, bool renderTarget, bool flag,
                             QXBitmapData* pixels) override;
    QXTexture* createTextureFromBytes(QXByteArray* bytes, int format) override;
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
    void doSetProgramMatrix(int pixelStage, int constantId, const QXMatrix3D* matrix, int transposed) override;
    void doSetProgramVectors(int pixelStage, int constantId, const float* data, int count) override;
    void doTargetBackBuffer() override;
    void doTargetTexture(QXTexture* texture, bool useDepthStencil, int unused1, int unused2) override;
    void doSetScissor(QXRectangle* rect) override;
    void doSetStencilOps(int face, int compareMode, int bothPass, int depthFail, int stencilFail) override;
    void doSetStencilRef(int reference, int readMask, int writeMask) override;
    void doBindTexture(int sampler, QXTexture* texture, bool wrap, bool pointFilter) override;
    void addDeclarationElement(int usageIndex, int offsetInFloats, int format, int stream) override;
    void doBindVertexBuffer(QXVertexBuffer* buffer, int stream) override;

private:
    // Shared with the programs, which count their disposal after the device
    // may be gone.
    std::shared_ptr<NullDeviceStats> mStats;
    NullDeviceState mState;
    std::shared_ptr<NullSurface> mBackBuffer;
    std::shared_ptr<NullSurface> mTarget;
    std::vector<NullVertexElement> mPendingElements;
    std::map<std::pair<int, int>, std::vector<float>> mConstants;
    // The program bound, marked when drawn under the alpha test.
    QXProgram* mProgram = nullptr;
};
