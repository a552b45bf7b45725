#pragma once

#include "core/QXEventDispatcher.h"

class QXBitmapData;
class QXByteArray;
class QXDeclaration;
class QXIndexBuffer;
class QXProgram;
class QXTexture;
class QXVertexBuffer;
struct QXMatrix3D;
struct QXRectangle;

// The one device interface everything is drawn through. Callers speak in
// small integers (blend factors, compare modes, stencil actions, cull modes,
// element formats, texture formats, constant ids) that the implementation
// maps through fixed tables; an index outside a table is the caller's error.
// Dispatches QXEvent::LOSTED at the start of every device reset.
class QXContext : public QXEventDispatcher {
public:
    enum BlendFactor {
        BLEND_ZERO, BLEND_ONE, BLEND_SRC_COLOR, BLEND_INV_SRC_COLOR, BLEND_SRC_ALPHA,
        BLEND_INV_SRC_ALPHA, BLEND_DEST_COLOR, BLEND_INV_DEST_COLOR, BLEND_DEST_ALPHA,
        BLEND_INV_DEST_ALPHA
    };
    enum CullMode { CULL_NONE, CULL_CW, CULL_CCW };
    enum CompareMode {
        COMPARE_ALWAYS, COMPARE_EQUAL, COMPARE_GREATER, COMPARE_GREATER_EQUAL, COMPARE_LESS,
        COMPARE_LESS_EQUAL, COMPARE_NEVER, COMPARE_NOT_EQUAL
    };
    enum StencilOp {
        STENCIL_KEEP, STENCIL_SET, STENCIL_ZERO, STENCIL_INVERT, STENCIL_INCR_SAT,
        STENCIL_INCR_WRAP, STENCIL_DECR_SAT, STENCIL_DECR_WRAP
    };
    enum VertexElementFormat { FLOAT1, FLOAT2, FLOAT3, FLOAT4, UBYTE4 };
    enum TextureFormat { TEXTURE_BGRA = 0, TEXTURE_DXT1 = 1, TEXTURE_DXT3 = 2 };

    static QXContext* instance;
    // True from start and after every endFrame; a reset clears it until the
    // next endFrame, so the first frame after a loss uploads on the spot.
    static bool frameEnded;

    QXContext() = default;
    ~QXContext() override;

    virtual void beginFrame() = 0;
    virtual void endFrame() = 0;
    // mask bit 0 colour, bit 1 depth, bit 2 stencil.
    virtual void clear(float red, float green, float blue, float alpha, float depth, int stencil,
                       int mask) = 0;
    virtual QXIndexBuffer* createIndexBuffer(int numIndices) = 0;
    virtual QXVertexBuffer* createVertexBuffer(int numVertices, int floatsPerVertex) = 0;
    virtual QXDeclaration* createDeclaration() = 0;
    virtual void setDeclaration(QXDeclaration* declaration) = 0;
    virtual QXProgram* createProgram(const char* vertexSource, const char* pixelSource) = 0;
    virtual QXTexture* createTexture(int width, int height, int format, bool renderTarget,
                                     bool flag, QXBitmapData* pixels) = 0;
    virtual QXTexture* createTextureFromBytes(QXByteArray* bytes, int format) = 0;
    virtual void uploadTexture(QXTexture* texture, QXBitmapData* pixels, int format) = 0;
    virtual void uploadTextureFromBytes(QXTexture* texture, QXByteArray* bytes, int format) = 0;
    virtual void copyToBitmapData(QXTexture* renderTarget, QXBitmapData* bitmap) = 0;
    // numTriangles -1 draws the whole buffer.
    virtual void drawIndexed(QXIndexBuffer* indexBuffer, int firstIndex, int numTriangles) = 0;
    virtual void present() = 0;
    virtual void setBlendMode(int source, int destination) = 0;
    virtual void setColorWrite(bool red, bool green, bool blue, bool alpha) = 0;
    virtual void setCullMode(int mode) = 0;
    virtual void setDepthBias(float slopeScaleBias, float depthBias) = 0;
    virtual void setDepthTest(bool depthMask, int compareMode) = 0;
    virtual void setAlphaTest(bool enable, int reference) = 0;
    // Null binds nothing and skips the draws until a program is set again.
    virtual void setProgram(QXProgram* program) = 0;
    virtual void setProgramMatrix(int pixelStage, int constantId, const QXMatrix3D* matrix,
                                  int transposed) = 0;
    virtual void setProgramVectors(int pixelStage, int constantId, const float* data,
                                   int count) = 0;
    virtual void targetBackBuffer() = 0;
    virtual void targetTexture(QXTexture* texture, bool useDepthStencil, int unused1,
                               int unused2) = 0;
    virtual void setScissor(QXRectangle* rect) = 0;
    virtual void setStencilOps(int face, int compareMode, int bothPass, int depthFail,
                               int stencilFail) = 0;
    virtual void setStencilRef(int reference, int readMask, int writeMask) = 0;
    virtual void bindTexture(int sampler, QXTexture* texture, bool wrap, bool pointFilter) = 0;
    virtual void addDeclarationElement(int usageIndex, int offsetInFloats, int format,
                                       int stream) = 0;
    virtual void bindVertexBuffer(QXVertexBuffer* buffer, int stream) = 0;
};
