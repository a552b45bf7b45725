#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/QXEventDispatcher.h"
#include "core/QXRectangle.h"
#include "render/QXDrawSetupKey.h"
#include "render/QXImageQueue.h"
#include "render/QXRichTextLink.h"
#include "render/QXTextRasterizer.h"
#include "render/QXTextureAtlas.h"
#include "render/QXTextureBudget.h"

class QXBitmapData;
class QXByteArray;
class QXDeclaration;
class QXIndexBuffer;
class QXProgram;
class QXTexture;
class QXVertexBuffer;
struct QXMatrix3D;

// The one device interface everything is drawn through. Callers speak in
// small integers (blend factors, compare modes, stencil actions, cull modes,
// element formats, texture formats, constant ids) that the implementation
// maps through fixed tables; an index outside a table is the caller's error.
// Dispatches QXEvent::LOSTED at the start of every device reset.
//
// The context owns the draw order of queued images (QXImageQueue): every
// operation that draws, reads back, uploads, presents or changes state is a
// non-virtual entry that draws the queue first and then hands over to the
// implementation's do... counterpart, so no caller and no implementation can
// put anything between queued images and what was drawn before them, nor
// change the state they are drawn under. Operations that only make resources
// are plain virtuals and leave the queue alone (drawing it may itself make
// its program, declaration and buffers).
class QXContext : public QXEventDispatcher {
public:
    enum BlendFactor {
        BLEND_ZERO,
        BLEND_ONE,
        BLEND_SRC_COLOR,
        BLEND_INV_SRC_COLOR,
        BLEND_SRC_ALPHA,
        BLEND_INV_SRC_ALPHA,
        BLEND_DEST_COLOR,
        BLEND_INV_DEST_COLOR,
        BLEND_DEST_ALPHA,
        BLEND_INV_DEST_ALPHA
    };
    enum CullMode { CULL_NONE, CULL_CW, CULL_CCW };
    enum CompareMode {
        COMPARE_ALWAYS,
        COMPARE_EQUAL,
        COMPARE_GREATER,
        COMPARE_GREATER_EQUAL,
        COMPARE_LESS,
        COMPARE_LESS_EQUAL,
        COMPARE_NEVER,
        COMPARE_NOT_EQUAL
    };
    enum StencilOp {
        STENCIL_KEEP,
        STENCIL_SET,
        STENCIL_ZERO,
        STENCIL_INVERT,
        STENCIL_INCR_SAT,
        STENCIL_INCR_WRAP,
        STENCIL_DECR_SAT,
        STENCIL_DECR_WRAP
    };
    enum VertexElementFormat { FLOAT1, FLOAT2, FLOAT3, FLOAT4, UBYTE4 };
    enum TextureFormat { TEXTURE_BGRA = 0, TEXTURE_DXT1 = 1, TEXTURE_DXT3 = 2 };

    struct Limits {
        // What every texture made from a file may hold decoded, together
        // (QXTextureBudget::bytesFor each). A file whose texture would pass
        // it fails to load: one IO_ERROR line naming the total, then the
        // url's failure listeners.
        uint64_t textureBytes = uint64_t(1) << 30;
    };
    Limits limits;
    // The session's total of texture bytes, at limits.textureBytes.
    const std::shared_ptr<QXTextureBudget>& textureBudget()
    {
        mTextureBudget->setLimit(limits.textureBytes);
        return mTextureBudget;
    }

    static QXContext* instance;
    // True from start and after every endFrame; a reset clears it until the
    // next endFrame, so the first frame after a loss uploads on the spot.
    static bool frameEnded;

    // Texture copies start on unless the environment says QX_TEXTURE_COPIES=0
    // (for scripts and benchmarks that compare).
    QXContext();
    ~QXContext() override;

    virtual QXIndexBuffer* createIndexBuffer(int numIndices) = 0;
    virtual QXVertexBuffer* createVertexBuffer(int numVertices, int floatsPerVertex) = 0;
    virtual QXDeclaration* createDeclaration() = 0;
    virtual void addDeclarationElement(int usageIndex, int offsetInFloats, int format, int stream) = 0;
    virtual QXProgram* createProgram(const char* vertexSource, const char* pixelSource) = 0;
    virtual QXTexture* createTexture(int width, int height, int format, bool renderTarget, bool flag,
                                     QXBitmapData* pixels) = 0;
    virtual QXTexture* createTextureFromBytes(QXByteArray* bytes, int format) = 0;

    // The frame starts on the back buffer. Texture copies that waited for a
    // frame's start are written here, before anything draws from a page.
    void beginFrame()
    {
        drawQueue();
        doBeginFrame();
        mTarget = Target();
        mScissorKnown = false;
        ++mFrame;
        mAtlas.startFrame();
    }
    void endFrame()
    {
        drawQueue();
        doEndFrame();
    }
    // mask bit 0 colour, bit 1 depth, bit 2 stencil.
    void clear(float red, float green, float blue, float alpha, float depth, int stencil, int mask)
    {
        drawQueue();
        doClear(red, green, blue, alpha, depth, stencil, mask);
    }
    void setDeclaration(QXDeclaration* declaration)
    {
        drawQueue();
        doSetDeclaration(declaration);
    }
    // New pixels for a texture must not reach images queued with its old ones.
    // Each upload also says whether the texture is opaque (QXTexture::opaque).
    void uploadTexture(QXTexture* texture, QXBitmapData* pixels, int format);
    void uploadTextureFromBytes(QXTexture* texture, QXByteArray* bytes, int format);
    // Writes pixels into the texture's device object at (x, y); a rectangle
    // outside the texture writes nothing, and so does a texture the device
    // holds no object for (its next upload sends its source whole). Queued
    // images are drawn first unless the caller knows none reads the
    // rectangle (queuedMayRead false). A write counts as an upload, so what
    // was copied from the texture before is made again.
    void updateTextureRect(QXTexture* texture, const QXBitmapData& pixels, int x, int y, bool queuedMayRead = true);
    // The 32-bit pixels the device holds for a texture that is not a render
    // target (level 0, rows top to bottom) into bitmap, resized to the
    // texture; false when the device cannot give them. Reads no target, so
    // the queue stays.
    virtual bool readTexture(QXTexture* texture, QXBitmapData* bitmap) { return false; }
    // Whether the objects the device made (textures, render targets and
    // their pictures, buffers, programs) outlive its resets. Where they do
    // not, LOSTED asks their holders to let them go before the reset.
    virtual bool keepsObjectsOnReset() const { return false; }
    void copyToBitmapData(QXTexture* renderTarget, QXBitmapData* bitmap)
    {
        drawQueue();
        doCopyToBitmapData(renderTarget, bitmap);
    }
    // numTriangles -1 draws the whole buffer. A caller that knows which
    // vertices its indices reach gives them (firstVertex, numVertices): the
    // driver then reads only those, not the whole bound buffer; -1 means
    // unknown.
    void drawIndexed(QXIndexBuffer* indexBuffer, int firstIndex, int numTriangles, int firstVertex = 0,
                     int numVertices = -1)
    {
        drawQueue();
        doDrawIndexed(indexBuffer, firstIndex, numTriangles, firstVertex, numVertices);
    }
    void present()
    {
        drawQueue();
        doPresent();
    }
    void setBlendMode(int source, int destination)
    {
        drawQueue();
        ++mDrawStateEpoch;
        doSetBlendMode(source, destination);
    }
    void setColorWrite(bool red, bool green, bool blue, bool alpha)
    {
        drawQueue();
        doSetColorWrite(red, green, blue, alpha);
    }
    void setCullMode(int mode)
    {
        drawQueue();
        ++mDrawStateEpoch;
        doSetCullMode(mode);
    }
    void setDepthBias(float slopeScaleBias, float depthBias)
    {
        drawQueue();
        ++mDrawStateEpoch;
        doSetDepthBias(slopeScaleBias, depthBias);
    }
    void setDepthTest(bool depthMask, int compareMode)
    {
        drawQueue();
        ++mDrawStateEpoch;
        doSetDepthTest(depthMask, compareMode);
    }
    void setAlphaTest(bool enable, int reference)
    {
        drawQueue();
        doSetAlphaTest(enable, reference);
    }
    // Null binds nothing and skips the draws until a program is set again.
    void setProgram(QXProgram* program)
    {
        drawQueue();
        ++mDrawStateEpoch;
        doSetProgram(program);
    }
    // Binds `program` to be drawn in `form`, a cheaper form of it that
    // draws the same pixels (see ProgramVariant): the device draws with the
    // form's shaders and constants, while the program stays what is bound.
    // A null form or the program itself binds the program alone.
    void setProgram(QXProgram* program, QXProgram* form)
    {
        setProgram(program);
        if (program && form && form != program)
            doSetProgramForm(form);
    }
    void setProgramMatrix(int pixelStage, int constantId, const QXMatrix3D* matrix, int transposed)
    {
        drawQueue();
        doSetProgramMatrix(pixelStage, constantId, matrix, transposed);
    }
    void setProgramVectors(int pixelStage, int constantId, const float* data, int count)
    {
        drawQueue();
        doSetProgramVectors(pixelStage, constantId, data, count);
    }
    void targetBackBuffer();
    void targetTexture(QXTexture* texture, bool useDepthStencil, int unused1, int unused2);
    // A draw into a texture keeps where draws went when it started
    // (pushTarget) and binds it again when it ends (popTarget): one started
    // inside another's draw hands the outer draw its own target back, and
    // the outermost the back buffer. A pop with nothing kept binds the back
    // buffer.
    void pushTarget() { mTargetStack.push_back(mTarget); }
    void popTarget();
    // A texture going away is no target to go back to: the back buffer is.
    void forgetTarget(const QXTexture* texture);
    // The display list sets the scissor for every object it walks: setting
    // the one in force again keeps the queue, any other draws it first.
    void setScissor(QXRectangle* rect);
    void setStencilOps(int face, int compareMode, int bothPass, int depthFail, int stencilFail)
    {
        drawQueue();
        ++mDrawStateEpoch;
        doSetStencilOps(face, compareMode, bothPass, depthFail, stencilFail);
    }
    void setStencilRef(int reference, int readMask, int writeMask)
    {
        drawQueue();
        doSetStencilRef(reference, readMask, writeMask);
    }
    void bindTexture(int sampler, QXTexture* texture, bool wrap, bool pointFilter)
    {
        drawQueue();
        doBindTexture(sampler, texture, wrap, pointFilter);
    }
    void bindVertexBuffer(QXVertexBuffer* buffer, int stream)
    {
        drawQueue();
        doBindVertexBuffer(buffer, stream);
    }

    // Queues a plain image (see QXImageQueue::add) to be drawn with the next
    // image of the same texture and blend kind; a different texture or blend
    // kind, or a full queue, draws what waits first. False, with nothing
    // queued, when batching is off or m is not affine: the caller draws the
    // image alone.
    bool queueImage(QXTexture* texture, int blendKind, const QXMatrix3D& m, const float colour[4], bool flipX,
                    bool flipY);
    int queuedImages() const { return mImageQueue.quads(); }
    int imageQueueDraws() const { return mImageQueue.draws(); }
    // Draws what is queued: for a caller about to change what a queued
    // texture shows other than by an upload (a render texture's target made
    // again or let go), so the images queued keep the picture they were
    // drawn with.
    void drawQueuedImages() { drawQueue(); }
    // On by default: images of small textures are queued from their copies
    // in shared pages (QXTextureAtlas); off, from their own textures.
    // Switching draws what is queued.
    void setTextureCopies(bool on);
    bool isCopyingTextures() const { return mTextureCopies; }
    QXTextureAtlas& atlas() { return mAtlas; }
    // Counts the frames begun, from 1.
    unsigned frameNumber() const { return mFrame; }
    // Counts the times the queue was drawn or thrown away: what was queued
    // before a count changed reads nothing any more.
    unsigned queueFlushes() const { return mQueueFlushes; }
    // A texture going away gives its copy's room back.
    void forgetCopy(QXTexture* texture);
    // On by default; off, every image is a draw call of its own. Switching
    // off draws what is queued.
    void setImageBatching(bool on);
    bool isImageBatching() const { return mImageBatching; }

    // Text into pixels (QXTextRasterizer): the bitmap is resized and filled. Every device draws text the same way, on the
    // CPU; the text field makes a texture of the result.
    void rasterizeText(const char* text, const QXTextFormat* format, QXBitmapData* bitmap)
    {
        if (format)
            mTextRasterizer.rasterizeText(text, *format, bitmap);
    }
    // With mark-up; links (null: none are recorded) is emptied and refilled.
    void rasterizeRichText(const char* text, const QXTextFormat* format, QXBitmapData* bitmap,
                           std::vector<QXRichTextLink>* links)
    {
        if (format)
            mTextRasterizer.rasterizeRichText(text, *format, bitmap, links);
    }
    // Texts rasterised by this context so far.
    int textRasterizations() const { return mTextRasterizer.count(); }

    // What setupDraw set last, kept so that a draw set up like the one before
    // it costs a compare. It holds while no state it covers was set since
    // and no image waits in the queue (whose draw sets states of its own).
    bool drawSetupInForce(const QXDrawSetupKey& key) const
    {
        return mDrawSetupKnown && mImageQueue.empty() && mDrawSetupEpoch == mDrawStateEpoch &&
               key.sameSetUp(mDrawSetup);
    }
    QXProgram* drawSetupProgram() const { return mDrawSetup.program; }
    void rememberDrawSetup(const QXDrawSetupKey& key)
    {
        mDrawSetup = key;
        mDrawSetupEpoch = mDrawStateEpoch;
        mDrawSetupKnown = true;
    }

protected:
    virtual void doBeginFrame() = 0;
    virtual void doEndFrame() = 0;
    virtual void doClear(float red, float green, float blue, float alpha, float depth, int stencil, int mask) = 0;
    virtual void doSetDeclaration(QXDeclaration* declaration) = 0;
    virtual void doUploadTexture(QXTexture* texture, QXBitmapData* pixels, int format) = 0;
    virtual void doUploadTextureFromBytes(QXTexture* texture, QXByteArray* bytes, int format) = 0;
    virtual void doUpdateTextureRect(QXTexture* texture, const QXBitmapData& pixels, int x, int y) = 0;
    virtual void doCopyToBitmapData(QXTexture* renderTarget, QXBitmapData* bitmap) = 0;
    virtual void doDrawIndexed(QXIndexBuffer* indexBuffer, int firstIndex, int numTriangles, int firstVertex,
                               int numVertices) = 0;
    virtual void doPresent() = 0;
    virtual void doSetBlendMode(int source, int destination) = 0;
    virtual void doSetColorWrite(bool red, bool green, bool blue, bool alpha) = 0;
    virtual void doSetCullMode(int mode) = 0;
    virtual void doSetDepthBias(float slopeScaleBias, float depthBias) = 0;
    virtual void doSetDepthTest(bool depthMask, int compareMode) = 0;
    virtual void doSetAlphaTest(bool enable, int reference) = 0;
    virtual void doSetProgram(QXProgram* program) = 0;
    // Devices without cheaper forms draw the program itself.
    virtual void doSetProgramForm(QXProgram* form) {}
    virtual void doSetProgramMatrix(int pixelStage, int constantId, const QXMatrix3D* matrix, int transposed) = 0;
    virtual void doSetProgramVectors(int pixelStage, int constantId, const float* data, int count) = 0;
    virtual void doTargetBackBuffer() = 0;
    virtual void doTargetTexture(QXTexture* texture, bool useDepthStencil, int unused1, int unused2) = 0;
    virtual void doSetScissor(QXRectangle* rect) = 0;
    virtual void doSetStencilOps(int face, int compareMode, int bothPass, int depthFail, int stencilFail) = 0;
    virtual void doSetStencilRef(int reference, int readMask, int writeMask) = 0;
    virtual void doBindTexture(int sampler, QXTexture* texture, bool wrap, bool pointFilter) = 0;
    virtual void doBindVertexBuffer(QXVertexBuffer* buffer, int stream) = 0;

    // For implementations whose device forgets its state (reset, release):
    // what is queued was meant for surfaces that are gone, and the scissor
    // in force is no longer known.
    void forgetQueueAndState();
    // For implementations that lose their states without losing the queue.
    void forgetDrawState() { ++mDrawStateEpoch; }
    // For implementations whose device goes for good: the atlas's pages go
    // before it.
    void disposeAtlas() { mAtlas.dispose(); }

private:
    void drawQueue()
    {
        if (!mImageQueue.empty()) {
            ++mQueueFlushes;
            mAtlas.noteDrawn(mImageQueue.texture());
            mImageQueue.draw(*this);
        }
    }

    std::shared_ptr<QXTextureBudget> mTextureBudget = std::make_shared<QXTextureBudget>(Limits().textureBytes);
    QXImageQueue mImageQueue;
    QXTextureAtlas mAtlas{*this};
    unsigned mFrame = 1;
    unsigned mQueueFlushes = 0;
    // The texture of the image queued last and the queue's draws then: an
    // image of the same texture with no draw between joins its draw when
    // drawn from the texture itself. Compared, never read.
    const QXTexture* mLastQueued = nullptr;
    unsigned mLastQueuedFlushes = 0;
    QXTextRasterizer mTextRasterizer;
    bool mImageBatching = true;
    bool mTextureCopies = true;
    // The scissor last set through setScissor; unknown after a target change
    // (the device resets its rectangle to the new target's size) or a reset.
    bool mScissorKnown = false;
    bool mScissorOn = false;
    QXRectangle mScissor;
    // Where draws go: a texture, with whether its own depth-stencil surface
    // was bound with it, or with none the back buffer.
    struct Target {
        QXTexture* texture = nullptr;
        bool useDepthStencil = false;
    };
    Target mTarget;
    std::vector<Target> mTargetStack;
    // Counts the changes to the states setupDraw covers.
    unsigned mDrawStateEpoch = 0;
    unsigned mDrawSetupEpoch = 0;
    bool mDrawSetupKnown = false;
    QXDrawSetupKey mDrawSetup;
};
