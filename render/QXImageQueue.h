#pragma once

#include <vector>

#include "core/QXWeakRef.h"

class QXContext;
class QXTexture;
struct QXMatrix3D;

// Plain images that share a texture and a blend kind, waiting to be drawn as
// one: their quads are placed on the CPU and drawn together with the
// vertex-coloured textured program. The context owns the queue and draws it
// before every other call that draws or changes state, so queued images keep
// their place in the draw order whoever draws next; nobody else draws it.
class QXImageQueue {
public:
    bool empty() const { return mQuads == 0; }
    int quads() const { return mQuads; }
    // The texture the queued quads read.
    const QXTexture* texture() const { return mTexture.get(); }
    // True when a quad of this texture and blend kind can join what is queued
    // (anything can join an empty queue) and the batch vertex buffer has room
    // for it after the queue's first quad: a draw never wraps round its end.
    bool accepts(const QXTexture* texture, int blendKind) const;
    // Queues the unit square through m (affine), tinted by colour with alpha,
    // showing the texture's rectangle uv (u0, v0, u1, v1) mirrored by the
    // flips; opaque says whether the pixels shown are (QXTexture::opaque).
    // The caller has checked accepts. The quads go to the batch vertex
    // buffer kChunkQuads at a time as they come.
    void add(QXTexture* texture, int blendKind, const QXMatrix3D& m, const float colour[4], bool flipX, bool flipY,
             const float uv[4], bool opaque);
    // Draws what is queued through the context, under the state it holds
    // now (render target, scissor, stencil reference, colour mask), and
    // empties the queue first, so the draw's own calls find nothing queued.
    // Quads of a texture destroyed since are dropped.
    void draw(QXContext& context);
    void discard();

    static bool isAffine(const QXMatrix3D& m);
    // Draws sent to the device so far (a statistic for benchmarks and tests).
    int draws() const { return mDraws; }

private:
    static constexpr int kFloatsPerQuad = 36;
    // Quads placed on the CPU before they go to the batch vertex buffer
    // together: the queue holds no copy of a frame's thousands of quads
    // beside the device's, only this many.
    static constexpr int kChunkQuads = 256;

    // Sends the quads placed so far to the batch vertex buffer, after those
    // sent before them; without a buffer they stay here.
    void sendPlaced();
    // Where the next queue's quads go in the batch vertex buffer: after the
    // quads the draws before wrote, or at its start (which starts the buffer
    // over) when the rest is short.
    static int nextFirstQuad();

    // The quads queued; while a draw sends the vertices the count is already
    // zero, so the draw's own calls find the queue empty.
    int mQuads = 0;
    // The first mSentQuads queued are in the batch vertex buffer of
    // generation mSentGeneration; the rest wait in mVertices.
    int mSentQuads = 0;
    // Where the queued quads start in the batch vertex buffer.
    int mFirstQuad = 0;
    unsigned mSentGeneration = 0;
    std::vector<float> mVertices;
    // Counts discards, so a draw can tell that a device loss inside its own
    // calls threw the queue away.
    unsigned mDiscards = 0;
    QXWeakRef<QXTexture> mTexture;
    int mBlendKind = 0;
    // Every quad queued is drawn at full alpha over opaque pixels: the
    // normal blend then gives the picture's own pixels, and the draw goes
    // without blending, the dearest part of a software rasteriser's fill.
    bool mOpaque = true;
    int mDraws = 0;
};
