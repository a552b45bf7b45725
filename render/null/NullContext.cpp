/*
 * Carries out device calls in plain memory: uploads build pixel arrays, setters overwrite fields
 * of mState, and counters in mStats record the work. An upload gives a texture its surface;
 * targeting that texture shares the surface with mTarget, which clears then fill, and read-back
 * copies it into a bitmap. Vertex elements gather in mPendingElements until createDeclaration
 * takes them, so they must be added before it is called. A draw touches no pixels: it looks at the
 * bound program and the alpha test, then counts triangles.
 */
#include "render/null/NullContext.h"

#include "render/QXRenderError.h"

#include <algorithm>
#include <cstring>

#include "core/QXByteArray.h"
#include "core/QXColor.h"
#include "core/QXEvent.h"
#include "core/QXMatrix3D.h"
#include "core/QXRectangle.h"
#include "d3d9/D3DX9.h"
#include "render/QXATFHeader.h"
#include "render/QXBitmapData.h"
#include "render/null/NullDeclaration.h"
#include "render/null/NullIndexBuffer.h"
#include "render/null/NullProgram.h"
#include "render/null/NullTexture.h"
#include "render/null/NullVertexBuffer.h"

namespace {

// The Direct3D 9 device keeps seven elements and the end marker.
constexpr size_t kMaxElements = 7;

// getConstants returns a reference, so a constant that was never written needs an empty vector
// that outlives the call.
const std::vector<float> kNoConstants;

}  // namespace

NullContext::NullContext(int backBufferWidth, int backBufferHeight) : mStats(std::make_shared<NullDeviceStats>())
{
    // A zero or negative size leaves both mBackBuffer and mTarget null, which is why doClear tests
    // the target before filling it.
    if (backBufferWidth > 0 && backBufferHeight > 0)
        mBackBuffer = std::make_shared<NullSurface>(backBufferWidth, backBufferHeight);
    mTarget = mBackBuffer;
    // Makes this the device that code reaching for QXContext::instance finds, such as the chunk
    // buffers; a context constructed later takes its place.
    instance = this;
}

// The program pointer goes first, before LOSTED is dispatched, because a listener may delete its
// programs in answer and mProgram does not own what it points to.
void NullContext::resetDevice()
{
    ++mStats->resets;
    // The loss throws the programs away.
    mProgram = nullptr;
    forgetDrawState();
    // The event lives on the stack, so a listener must not keep its address after the dispatch.
    QXEvent lost(this, QXEvent::LOSTED);
    dispatch(&lost);
    // Stays false until doEndFrame sets it again, which marks the first whole frame after the
    // loss.
    frameEnded = false;
}

// The key is the pair of stage and id, so constant 0 of one stage is separate from constant 0 of
// the other. The reference stays usable when other constants are added, since map entries do not
// move, but the next write to the same constant changes what it shows.
const std::vector<float>& NullContext::getConstants(int pixelStage, int constantId) const
{
    auto found = mConstants.find({pixelStage, constantId});
    return found == mConstants.end() ? kNoConstants : found->second;
}

// Puts each frame back on the back buffer, even if the last one ended with a texture as target. It
// sets the fields directly, so unlike doTargetBackBuffer it adds nothing to stateCalls.
void NullContext::doBeginFrame()
{
    mTarget = mBackBuffer;
    mState.targetIsTexture = false;
}

void NullContext::doEndFrame()
{
    ++mStats->frames;
    frameEnded = true;
}

void NullContext::doClear(float red, float green, float blue, float alpha, float depth, int stencil, int mask)
{
    // Clears are counted whatever they touch: a mask of 6 has bit 0 unset, so it raises the count
    // and leaves the pixels as they were. Depth and stencil values have no storage here.
    ++mStats->clears;
    if ((mask & 1) && mTarget)
        std::fill(mTarget->pixels.begin(), mTarget->pixels.end(), QXColor::ARGB(red, green, blue, alpha));
}

QXIndexBuffer* NullContext::createIndexBuffer(int numIndices)
{
    // Tested before the constructor turns the count into a size_t, where -1 would become an
    // enormous length.
    if (numIndices <= 0)
        throw QXRenderError("CreateIndexBuffer Failed");
    ++mStats->buffersCreated;
    return new NullIndexBuffer(numIndices);
}

QXVertexBuffer* NullContext::createVertexBuffer(int numVertices, int floatsPerVertex)
{
    // Both factors must be positive, as their product sizes the buffer's array.
    if (numVertices <= 0 || floatsPerVertex <= 0)
        throw QXRenderError("CreateVertexBuffer Failed");
    ++mStats->buffersCreated;
    return new NullVertexBuffer(numVertices, floatsPerVertex);
}

// Takes over the elements added since the previous declaration, in the order they were added.
QXDeclaration* NullContext::createDeclaration()
{
    ++mStats->declarationsCreated;
    NullDeclaration* declaration = new NullDeclaration(std::move(mPendingElements));
    // A moved-from vector has no promised contents, so it is cleared to let the next declaration
    // start from nothing.
    mPendingElements.clear();
    return declaration;
}

void NullContext::doSetDeclaration(QXDeclaration*)
{
    // Only counted, like the binding of a vertex buffer: draws read no vertices, so nothing has to
    // remember the declaration.
    ++mStats->stateCalls;
}

QXProgram* NullContext::createProgram(const char*, const char*)
{
    // Neither source is looked at, so creation cannot fail on a bad shader; each call makes a new
    // program, which lets a test of program caching compare this count.
    ++mStats->programsCreated;
    return new NullProgram(mStats);
}

// Makes the texture without a surface: the bitmap is only noted as its source, and hasGPU stays
// false until an upload. The size is not checked here; doUploadTexture turns away one that is zero
// or negative.
QXTexture* NullContext::createTexture(int width, int height, int format, bool, bool, QXBitmapData* pixels)
{
    ++mStats->texturesCreated;
    NullTexture* texture = new NullTexture(width, height, format);
    texture->sourcePixels = pixels;
    return texture;
}

QXTexture* NullContext::createTextureFromBytes(QXByteArray* bytes, int format)
{
    const uint8_t* data = bytes->data();
    uint32_t length = bytes->getLength();
    // Counted before the data is examined, so a call that throws below has still raised the
    // number.
    ++mStats->texturesCreated;
    // As on the Direct3D device: an ATF texture is described by its header
    // and keeps no source.
    if (length >= 4 && std::memcmp(data, "ATF", 3) == 0) {
        // The header decides size and format here, and the format passed in is ignored.
        int atfFormat = 0, width = 0, height = 0;
        readATFHeader(bytes, &atfFormat, &width, &height);
        return new NullTexture(width, height, atfFormat);
    }
    // Only the size is taken from the image information; the encoded bytes are kept on the texture
    // as its source.
    D3DXIMAGE_INFO info{};
    if (!data || FAILED(D3DXGetImageInfoFromFileInMemory(data, length, &info)))
        throw QXRenderError("D3DXGetImageInfoFromFileInMemory Failed");
    NullTexture* texture = new NullTexture(static_cast<int>(info.Width), static_cast<int>(info.Height), format);
    texture->sourceBytes = bytes;
    return texture;
}

void NullContext::doUploadTexture(QXTexture* texture, QXBitmapData* pixels, int format)
{
    NullTexture* target = static_cast<NullTexture*>(texture);
    // As a device refuses a texture without pixels, the texture stays
    // without a device object.
    if (target->width <= 0 || target->height <= 0)
        return;
    // Reached only with a positive size. Missing pixels or a format other than TEXTURE_BGRA still
    // count as an upload and give a surface of zeros.
    ++mStats->textureUploads;
    auto surface = std::make_shared<NullSurface>(target->width, target->height);
    target->format = format;
    if (pixels && format == TEXTURE_BGRA && pixels->getPixels()) {
        // The texture's size governs the copy; a bitmap holding fewer pixels
        // fills only the rows it has.
        const size_t width = static_cast<size_t>(surface->width);
        // Counted in pixels, to compare with the end of each row. A 4x4 texture fed from a 4x2
        // bitmap has 8 available: rows 0 and 1 end at 4 and 8 and are copied, row 2 would end at
        // 12 and stops the loop.
        const size_t available = static_cast<size_t>(pixels->getWidth()) * static_cast<size_t>(pixels->getHeight());
        for (size_t y = 0; y < static_cast<size_t>(surface->height) && (y + 1) * width <= available; ++y)
            std::memcpy(surface->pixels.data() + y * width, pixels->getPixels() + y * width, width * 4);
    }
    target->setSurface(std::move(surface));
}

void NullContext::doUploadTextureFromBytes(QXTexture* texture, QXByteArray* bytes, int format)
{
    NullTexture* target = static_cast<NullTexture*>(texture);
    // The information is read just to prove the data is an image, and before the size test, so bad
    // data throws even for a texture that would be skipped. The surface below takes the texture's
    // own size.
    D3DXIMAGE_INFO info{};
    if (!bytes->data() || FAILED(D3DXGetImageInfoFromFileInMemory(bytes->data(), bytes->getLength(), &info)))
        throw QXRenderError("D3DXCreateTextureFromFileInMemoryEx Failed", QXRenderError::Cause::Source);
    if (target->width <= 0 || target->height <= 0)
        return;
    ++mStats->textureUploads;
    target->format = format;
    target->setSurface(std::make_shared<NullSurface>(target->width, target->height));
}

// Writes into the existing surface instead of replacing it, so a device that has this texture as
// its target sees the change too. A texture not uploaded yet is left alone.
void NullContext::doUpdateTextureRect(QXTexture* texture, const QXBitmapData& pixels, int x, int y)
{
    NullTexture* target = dynamic_cast<NullTexture*>(texture);
    if (!target || !target->getSurface() || !pixels.getPixels())
        return;
    NullSurface& surface = *target->getSurface();
    const size_t width = static_cast<size_t>(pixels.getWidth());
    // Rows below the surface are dropped: with a height of 8 and y = 6, a bitmap of 4 rows fills
    // rows 6 and 7 only. The offset counts pixels, so x = 3, y = 2 on a surface 8 wide starts at
    // 19.
    for (int row = 0; row < pixels.getHeight() && y + row < surface.height; ++row)
        std::memcpy(surface.pixels.data() + static_cast<size_t>(y + row) * surface.width + x,
                    pixels.getPixels() + static_cast<size_t>(row) * width, width * 4);
}

bool NullContext::readTexture(QXTexture* texture, QXBitmapData* bitmap)
{
    NullTexture* source = dynamic_cast<NullTexture*>(texture->getBaseTexture());
    // Other formats are refused because their upload left a blank surface, which would read back
    // as if it were the picture. On false the bitmap is untouched.
    if (!source || !source->getSurface() || source->format != TEXTURE_BGRA)
        return false;
    doCopyToBitmapData(source, bitmap);
    return true;
}

// Unlike readTexture it does not look at the format and gives no sign when there is no surface to
// copy.
void NullContext::doCopyToBitmapData(QXTexture* renderTarget, QXBitmapData* bitmap)
{
    NullTexture* source = dynamic_cast<NullTexture*>(renderTarget->getBaseTexture());
    if (!source || !source->getSurface())
        return;
    const NullSurface& surface = *source->getSurface();
    // The resize comes before getPixels, since it may move the bitmap's storage, and makes room
    // for exactly the pixels copied.
    bitmap->resize(surface.width, surface.height);
    if (!surface.pixels.empty())
        std::memcpy(bitmap->getPixels(), surface.pixels.data(), surface.pixels.size() * 4);
}

void NullContext::doDrawIndexed(QXIndexBuffer* indexBuffer, int, int numTriangles, int, int)
{
    // As on the Direct3D device: without a program the draw is skipped.
    if (!mState.programBound || !indexBuffer) {
        ++mStats->skippedDraws;
        return;
    }
    ++mStats->draws;
    // Marked at the draw and not in doSetProgram, because the alpha test may be switched on after
    // the program was bound. resetDevice clears mProgram apart from the programBound flag, hence
    // its own null test.
    if (mState.alphaTest && mProgram)
        mProgram->alphaTested = true;
    // -1 stands for the whole buffer: 12 indices count as 4 triangles. Other values are added as
    // given.
    mStats->triangles +=
        numTriangles == -1 ? static_cast<NullIndexBuffer*>(indexBuffer)->getNumIndices() / 3 : numTriangles;
}

void NullContext::doPresent()
{
    ++mStats->presents;
}

void NullContext::doSetBlendMode(int source, int destination)
{
    ++mStats->stateCalls;
    // Set for every pair of factors, even BLEND_ONE with BLEND_ZERO, so an opaque mode shows in
    // the factors and not in this flag.
    mState.blending = true;
    mState.blendSource = source;
    mState.blendDestination = destination;
}

void NullContext::doSetColorWrite(bool red, bool green, bool blue, bool alpha)
{
    ++mStats->stateCalls;
    // Red and alpha alone give 1 | 8 = 9; all four give 15, the default.
    mState.colorWriteMask = (red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) | (alpha ? 8 : 0);
}

void NullContext::doSetCullMode(int mode)
{
    ++mStats->stateCalls;
    mState.cullMode = mode;
}

void NullContext::doSetDepthBias(float slopeScaleBias, float depthBias)
{
    ++mStats->stateCalls;
    mState.slopeScaleBias = slopeScaleBias;
    mState.depthBias = depthBias;
}

void NullContext::doSetDepthTest(bool depthMask, int compareMode)
{
    ++mStats->stateCalls;
    mState.depthWrite = depthMask;
    mState.depthCompare = compareMode;
}

void NullContext::doSetAlphaTest(bool enable, int reference)
{
    ++mStats->stateCalls;
    mState.alphaTest = enable;
    mState.alphaReference = reference;
}

void NullContext::doSetProgram(QXProgram* program)
{
    ++mStats->stateCalls;
    // The flag decides whether draws happen, while the pointer serves to mark the program. Null
    // unbinds, and the constants stay as they are.
    mState.programBound = program != nullptr;
    mProgram = program;
}

void NullContext::doSetProgramMatrix(int pixelStage, int constantId, const QXMatrix3D* matrix, int)
{
    ++mStats->constantWrites;
    // The sixteen floats are stored in the order of m, without regard to the transpose argument. A
    // null matrix is counted but keeps the earlier values.
    if (matrix)
        mConstants[{pixelStage, constantId}].assign(matrix->m, matrix->m + 16);
}

void NullContext::doSetProgramVectors(int pixelStage, int constantId, const float* data, int count)
{
    ++mStats->constantWrites;
    // count is in vectors of four floats, so 3 copies 12. The whole entry is replaced: writing one
    // vector over a constant that held three leaves 4 floats.
    if (data && count > 0)
        mConstants[{pixelStage, constantId}].assign(data, data + 4 * static_cast<size_t>(count));
}

void NullContext::doTargetBackBuffer()
{
    ++mStats->stateCalls;
    mTarget = mBackBuffer;
    mState.targetIsTexture = false;
}

void NullContext::doTargetTexture(QXTexture* texture, bool, int, int)
{
    ++mStats->stateCalls;
    NullTexture* target = texture ? dynamic_cast<NullTexture*>(texture->getBaseTexture()) : nullptr;
    // As on the Direct3D device: a target not uploaded yet changes nothing.
    if (!target || !target->getSurface())
        return;
    // Holds the surface, not the texture: if the texture is uploaded again, it gets a new surface
    // and clears go on filling the old one until it is targeted again.
    mTarget = target->getSurface();
    mState.targetIsTexture = true;
}

void NullContext::doSetScissor(QXRectangle* rect)
{
    ++mStats->stateCalls;
    // Null switches the test off but leaves the last rectangle in place, so scissor means
    // something only while scissorTest is true.
    mState.scissorTest = rect != nullptr;
    if (rect)
        mState.scissor = *rect;
}

// The face is ignored: one set of operations is kept, and the last call wins whichever face it
// named.
void NullContext::doSetStencilOps(int, int compareMode, int bothPass, int depthFail, int stencilFail)
{
    ++mStats->stateCalls;
    mState.stencilTest = true;
    mState.stencilCompare = compareMode;
    mState.stencilPass = bothPass;
    mState.stencilDepthFail = depthFail;
    mState.stencilFail = stencilFail;
}

// Records the reference and masks without switching the stencil test on; doSetStencilOps does
// that.
void NullContext::doSetStencilRef(int reference, int readMask, int writeMask)
{
    ++mStats->stateCalls;
    mState.stencilReference = reference;
    mState.stencilReadMask = readMask;
    mState.stencilWriteMask = writeMask;
}

void NullContext::doBindTexture(int, QXTexture* texture, bool, bool)
{
    ++mStats->stateCalls;
    // Binding uploads, as on the Direct3D device: the GPU manager and the
    // idle release see the same uploads either way.
    if (texture)
        texture->uploadGPU();
}

void NullContext::addDeclarationElement(int usageIndex, int offsetInFloats, int format, int stream)
{
    // With nine elements added this rises by 9, while the declaration receives the first seven.
    ++mStats->elementsAdded;
    if (mPendingElements.size() < kMaxElements)
        mPendingElements.push_back({usageIndex, offsetInFloats, format, stream});
}

void NullContext::doBindVertexBuffer(QXVertexBuffer*, int)
{
    ++mStats->stateCalls;
}
