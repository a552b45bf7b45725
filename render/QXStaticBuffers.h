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
// as many as 16-bit indices reach. The draws of a frame fill the vertex
// buffer one after another, each where no draw before it reads, so none
// waits for the driver to finish the one before; once full it starts over.
constexpr int kBatchQuads = 16384;
QXVertexBuffer* getBatchVertexBuffer();
QXIndexBuffer* getBatchIndexBuffer();
// Counts the batch vertex buffers made so far: quads written into one are
// gone once it differs (the buffer was released and made again).
unsigned batchVertexBufferGeneration();
// The quads at the start of the batch vertex buffer written since it last
// started over, which draws sent may still read: 0 for a buffer made again.
int batchQuadsUsed();
void setBatchQuadsUsed(int quads);

// Device loss: releases and deletes every buffer made so far; the next draw
// makes them again.
void releaseStaticQuadBuffers();
