#pragma once

class QXIndexBuffer;
class QXVertexBuffer;

// The 2D draw path's shared geometry, made through the context on first use
// and kept until the device is lost. Each answers null without a context.
QXVertexBuffer* getQuadVertexBuffer();
QXVertexBuffer* getQuadFlipXVertexBuffer();
QXVertexBuffer* getQuadFlipYVertexBuffer();
QXIndexBuffer* getQuadIndexBuffer();
QXVertexBuffer* getNineGridVertexBuffer();
QXIndexBuffer* getNineGridIndexBuffer();

// The image queue's buffers: room for kBatchQuads quads of 9 floats per
// vertex (position, colour, uv) and the index pattern of that many quads:
// as many as 16-bit indices reach. Each further draw of a frame writes the
// buffer again while the driver may still read it for the one before, and a
// software rasteriser then waits for that draw to be filled.
constexpr int kBatchQuads = 16384;
QXVertexBuffer* getBatchVertexBuffer();
QXIndexBuffer* getBatchIndexBuffer();
// Counts the batch vertex buffers made so far: quads written into one are
// gone once it differs (the buffer was released and made again).
unsigned batchVertexBufferGeneration();

// Device loss: releases and deletes every buffer made so far; the next draw
// makes them again.
void releaseStaticQuadBuffers();
