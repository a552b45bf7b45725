#include "render/QXImageQueue.h"

#include "core/QXMatrix3D.h"
#include "render/QXContext.h"
#include "render/QXDeclarationCache.h"
#include "render/QXDrawSetup.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderContext.h"
#include "render/QXShaderConstants.h"
#include "render/QXStaticBuffers.h"
#include "render/QXTexture.h"
#include "render/QXVertexBuffer.h"

namespace {

// Textured, tinted by the vertex colour times `acolor`.
constexpr int kProgram = 310;
// Position, colour, uv.
constexpr int kDeclaration = 32;

}  // namespace

bool QXImageQueue::isAffine(const QXMatrix3D& m)
{
    const float* e = m.m;
    return e[3] == 0.0f && e[7] == 0.0f && e[11] == 0.0f && e[15] == 1.0f;
}

bool QXImageQueue::accepts(const QXTexture* texture, int blendKind) const
{
    if (mQuads == 0)
        return true;
    return texture == mTexture.get() && blendKind == mBlendKind && mFirstQuad + mQuads < kBatchQuads;
}

int QXImageQueue::nextFirstQuad()
{
    // A queue's first send is at most kChunkQuads quads, so it always fits.
    const int used = batchQuadsUsed();
    return kBatchQuads - used < kChunkQuads ? 0 : used;
}

void QXImageQueue::add(QXTexture* texture, int blendKind, const QXMatrix3D& m, const float colour[4], bool flipX,
                       bool flipY, const float uv[4], bool opaque)
{
    if (mQuads == 0) {
        mVertices.clear();
        mSentQuads = 0;
        mFirstQuad = nextFirstQuad();
        mTexture = texture;
        mBlendKind = blendKind;
        mOpaque = true;
    }
    if (mVertices.capacity() == 0)
        mVertices.reserve(static_cast<std::size_t>(kChunkQuads) * kFloatsPerQuad);
    mOpaque = mOpaque && opaque && colour[3] >= 1.0f;
    const float* e = m.m;
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const std::size_t at = mVertices.size();
    mVertices.resize(at + kFloatsPerQuad);
    float* v = mVertices.data() + at;
    for (const auto& corner : corners) {
        const float x = corner[0], y = corner[1];
        *v++ = x * e[0] + y * e[4] + e[12];
        *v++ = x * e[1] + y * e[5] + e[13];
        *v++ = x * e[2] + y * e[6] + e[14];
        for (int c = 0; c < 4; ++c)
            *v++ = colour[c];
        const float s = flipX ? 1.0f - x : x;
        const float t = !flipX && flipY ? 1.0f - y : y;
        *v++ = uv[0] + s * (uv[2] - uv[0]);
        *v++ = uv[1] + t * (uv[3] - uv[1]);
    }
    ++mQuads;
    if (mVertices.size() >= static_cast<std::size_t>(kChunkQuads) * kFloatsPerQuad)
        sendPlaced();
}

void QXImageQueue::sendPlaced()
{
    const int placed = static_cast<int>(mVertices.size() / kFloatsPerQuad);
    if (placed == 0)
        return;
    QXVertexBuffer* vertices = getBatchVertexBuffer();
    if (!vertices)
        return;
    const unsigned generation = batchVertexBufferGeneration();
    // Quads sent to a buffer released since are gone; the draw drops the
    // queue, so nothing more is sent after them.
    if (mSentQuads > 0 && generation != mSentGeneration)
        return;
    // Draws sent before may still read the quads before the first: the
    // quads go after them and the device need not wait for those draws.
    // The place is taken again at the first send, as a buffer made or
    // started over since the first add begins at 0.
    if (mSentQuads == 0)
        mFirstQuad = nextFirstQuad();
    const bool startOver = mSentQuads == 0 && mFirstQuad == 0;
    vertices->append(mVertices.data(), (mFirstQuad + mSentQuads) * 4, placed * 4, startOver);
    mSentQuads += placed;
    mSentGeneration = generation;
    setBatchQuadsUsed(mFirstQuad + mSentQuads);
    mVertices.clear();
}

void QXImageQueue::draw(QXContext& context)
{
    const int count = mQuads;
    QXTexture* texture = mTexture.get();
    mQuads = 0;
    mTexture.reset();
    if (count == 0 || !texture) {
        mVertices.clear();
        mSentQuads = 0;
        return;
    }
    QXVertexBuffer* vertices = getBatchVertexBuffer();
    QXIndexBuffer* indices = getBatchIndexBuffer();
    const int blendKind =
        mBlendKind == QXRenderContext::BLEND_NORMAL && mOpaque ? QXRenderContext::BLEND_REPLACE : mBlendKind;
    const unsigned discards = mDiscards;
    if (vertices && indices &&
        setupDraw(kProgram, blendKind, QXContext::CULL_NONE, false, false, false, false, false)) {
        static const QXMatrix3D identity;
        static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        context.setProgramMatrix(0, CONST_MVP_MATRIX, &identity, 0);
        context.setProgramVectors(0, CONST_ACOLOR, white, 1);
        context.setDeclaration(QXDeclarationCache::instance()->getDeclaration(kDeclaration));
        // A device lost inside the calls above discards the vertices (and
        // takes the buffers with it).
        if (mDiscards != discards)
            return;
        sendPlaced();
        // Every quad must be in the buffer the draw reads: quads sent to a
        // buffer released since are gone, and the queue goes with them.
        vertices = getBatchVertexBuffer();
        if (!vertices || mSentQuads < count || mSentGeneration != batchVertexBufferGeneration()) {
            mVertices.clear();
            mSentQuads = 0;
            return;
        }
        context.bindVertexBuffer(vertices, 0);
        QXFreeGPUManager::instance()->touch(texture);
        context.bindTexture(0, texture, false, false);
        context.drawIndexed(indices, mFirstQuad * 6, count * 2, mFirstQuad * 4, count * 4);
        ++mDraws;
    }
    mVertices.clear();
    mSentQuads = 0;
}

void QXImageQueue::discard()
{
    mQuads = 0;
    mSentQuads = 0;
    ++mDiscards;
    // The device was reset: the next queue starts the buffer over.
    setBatchQuadsUsed(0);
    mVertices.clear();
    mTexture.reset();
}
