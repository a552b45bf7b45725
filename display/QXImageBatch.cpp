/*
 * Gathers the quads of consecutive images in one shared vertex list and sends them to the device
 * as a single indexed draw. Adding an image whose texture, blend kind or clip differs from the
 * queued ones flushes first, which keeps the drawing order. A flush empties the list even when the
 * draw cannot be set up. The queue holds a plain texture pointer, so a texture must outlive its
 * queued quads.
 */
#include "display/QXImageBatch.h"

#include "display/QXRenderStateStack.h"
#include "render/QXContext.h"
#include "render/QXDeclarationCache.h"
#include "render/QXDrawSetup.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXShaderConstants.h"
#include "render/QXStaticBuffers.h"
#include "render/QXTexture.h"
#include "render/QXVertexBuffer.h"

bool QXImageBatch::sEnabled = true;
std::vector<float> QXImageBatch::sVertices;
QXTexture* QXImageBatch::sTexture = nullptr;
int QXImageBatch::sBlendKind = 0;
bool QXImageBatch::sClipEmpty = true;
QXRectangle QXImageBatch::sClip;

namespace {

// Textured, tinted by the vertex colour times `acolor`.
constexpr int kProgram = 310;
// Position, colour, uv.
constexpr int kDeclaration = 32;

bool sameClip(bool emptyA, const QXRectangle& a, bool emptyB, const QXRectangle& b)
{
    // Two empty clips match whatever their rectangles hold, since empty means no scissor at all.
    if (emptyA || emptyB)
        return emptyA == emptyB;
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void applyScissor(bool empty, const QXRectangle& clip)
{
    QXRectangle rect = clip;
    QXContext::instance->setScissor(empty ? nullptr : &rect);
}

}  // namespace

void QXImageBatch::setEnabled(bool on)
{
    if (!on)
        flush();
    sEnabled = on;
}

bool QXImageBatch::add(QXTexture* texture, int blendKind, const QXRenderStateStack* stack, const QXMatrix3D& m,
                       const float colour[4], bool flipX, bool flipY)
{
    const float* e = m.m;
    // With this last row w stays 1, so the corners computed below need no perspective divide.
    if (e[3] != 0.0f || e[7] != 0.0f || e[11] != 0.0f || e[15] != 1.0f)
        return false;
    const QXRenderState& state = stack->current();
    // The stored state is compared only while quads wait; after a flush it is left over from the
    // last batch.
    if (!sVertices.empty() &&
        (texture != sTexture || blendKind != sBlendKind || !sameClip(state.clipEmpty, state.clip, sClipEmpty, sClip)))
        flush(stack);
    if (queuedQuads() >= kBatchQuads)
        flush(stack);
    sTexture = texture;
    sBlendKind = blendKind;
    sClipEmpty = state.clipEmpty;
    sClip = state.clip;
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& corner : corners) {
        const float x = corner[0], y = corner[1];
        sVertices.push_back(x * e[0] + y * e[4] + e[12]);
        sVertices.push_back(x * e[1] + y * e[5] + e[13]);
        sVertices.push_back(x * e[2] + y * e[6] + e[14]);
        sVertices.insert(sVertices.end(), colour, colour + 4);
        // Nine floats a corner, 36 a quad. flipY counts only without flipX: with both set, corner
        // (0, 1) gets uv (1, 1).
        sVertices.push_back(flipX ? 1.0f - x : x);
        sVertices.push_back(!flipX && flipY ? 1.0f - y : y);
    }
    return true;
}

void QXImageBatch::flush(const QXRenderStateStack* restore)
{
    QXContext* context = QXContext::instance;
    if (sVertices.empty() || !context) {
        sVertices.clear();
        return;
    }
    const int quads = queuedQuads();
    QXVertexBuffer* vertices = getBatchVertexBuffer();
    QXIndexBuffer* indices = getBatchIndexBuffer();
    if (vertices && indices && setupDraw(kProgram, sBlendKind, QXContext::CULL_NONE, false, false, false, false, false)) {
        static const QXMatrix3D identity;
        static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // The corners already went through m and carry their tint, so the matrix is identity and
        // the constant colour white; any projection must be part of m.
        context->setProgramMatrix(0, CONST_MVP_MATRIX, &identity, 0);
        context->setProgramVectors(0, CONST_ACOLOR, white, 1);
        context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(kDeclaration));
        vertices->upload(sVertices.data(), 0, quads * 4);
        context->bindVertexBuffer(vertices, 0);
        QXFreeGPUManager::instance()->touch(sTexture);
        context->bindTexture(0, sTexture, false, false);
        // The device's scissor may have moved on to a later object since these quads were queued,
        // so theirs is set again for the draw.
        applyScissor(sClipEmpty, sClip);
        context->drawIndexed(indices, 0, quads * 2);
        if (restore)
            applyScissor(restore->current().clipEmpty, restore->current().clip);
        else
            context->setScissor(nullptr);
    }
    sVertices.clear();
    sTexture = nullptr;
}
