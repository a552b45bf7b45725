/*
 * Builds the vertex and index buffers that 2D draws share and keeps one of each in a static
 * pointer. A getter makes its buffer on the first call and returns the same one afterwards; if
 * there is no context or creation gives null, the next call tries again. The buffers belong to
 * this code, so callers must not delete them, and pointers fetched before
 * releaseStaticQuadBuffers() are dangling after it. The batch vertex buffer is handed out
 * unfilled, with a generation and a used count by which its writers keep track of its contents.
 */
#include "render/QXStaticBuffers.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/QXContext.h"
#include "render/QXIndexBuffer.h"
#include "render/QXVertexBuffer.h"

namespace {

QXVertexBuffer* sQuad = nullptr;
QXVertexBuffer* sQuadFlipX = nullptr;
QXVertexBuffer* sQuadFlipY = nullptr;
QXIndexBuffer* sQuadIndices = nullptr;
QXVertexBuffer* sNineGrid = nullptr;
QXIndexBuffer* sNineGridIndices = nullptr;
QXVertexBuffer* sBatchVertices = nullptr;
QXIndexBuffer* sBatchIndices = nullptr;
// The first buffer raises this to 1, so a holder that starts from 0 sees its quads as not yet
// written.
unsigned sBatchGeneration = 0;
int sBatchQuadsUsed = 0;

// Each vertex is x, y, z = 0, u, v on the unit square. The uv pairs must follow the corner order
// (0,0), (1,0), (0,1), (1,1), which the quad index pattern also relies on.
QXVertexBuffer* makeQuad(const float (&uv)[8])
{
    if (!QXContext::instance)
        return nullptr;
    const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    float data[20];
    for (int i = 0; i < 4; ++i) {
        data[i * 5 + 0] = corners[i * 2];
        data[i * 5 + 1] = corners[i * 2 + 1];
        data[i * 5 + 2] = 0.0f;
        data[i * 5 + 3] = uv[i * 2];
        data[i * 5 + 4] = uv[i * 2 + 1];
    }
    QXVertexBuffer* buffer = QXContext::instance->createVertexBuffer(4, 5);
    if (buffer)
        buffer->upload(data, 0, 4);
    return buffer;
}

// Takes the pointer by reference so that the static itself becomes null, which is what makes its
// getter build a new buffer. Calling it again on a released buffer does nothing.
template <class Buffer>
void releaseOne(Buffer*& buffer)
{
    if (!buffer)
        return;
    buffer->dispose();
    delete buffer;
    buffer = nullptr;
}

}  // namespace

QXVertexBuffer* getQuadVertexBuffer()
{
    if (!sQuad)
        sQuad = makeQuad({0, 0, 1, 0, 0, 1, 1, 1});
    return sQuad;
}

QXVertexBuffer* getQuadFlipXVertexBuffer()
{
    // Here u is 1 - x: the corner at x = 0 samples the texture's u = 1 edge.
    if (!sQuadFlipX)
        sQuadFlipX = makeQuad({1, 0, 0, 0, 1, 1, 0, 1});
    return sQuadFlipX;
}

QXVertexBuffer* getQuadFlipYVertexBuffer()
{
    // Here v is 1 - y, while u still follows x.
    if (!sQuadFlipY)
        sQuadFlipY = makeQuad({0, 1, 1, 1, 0, 0, 1, 0});
    return sQuadFlipY;
}

QXIndexBuffer* getQuadIndexBuffer()
{
    if (!sQuadIndices && QXContext::instance) {
        // Two triangles share the edge 1-2 and wind the same way, so culling treats both alike.
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        sQuadIndices = QXContext::instance->createIndexBuffer(6);
        if (sQuadIndices)
            sQuadIndices->upload(indices, 0, 6);
    }
    return sQuadIndices;
}

QXVertexBuffer* getNineGridVertexBuffer()
{
    if (!sNineGrid && QXContext::instance) {
        // Positions and uvs 0, 1, 1, 1 scaled per vertex by the sizeGrid
        // vector its selector names: 0 unit, 1 near inset, 2 far inset.
        const float coord[4] = {0, 1, 1, 1};
        const float selector[4] = {0, 1, 2, 0};
        float data[16 * 7];
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 4; ++col) {
                // Columns 1 to 3 have the same coord, and only the selector tells them apart. Row
                // 1, column 2 starts at float 42 and holds 1, 1, 0, 1, 1, 2, 1.
                float* v = data + (row * 4 + col) * 7;
                v[0] = coord[col];
                v[1] = coord[row];
                v[2] = 0.0f;
                v[3] = coord[col];
                v[4] = coord[row];
                v[5] = selector[col];
                v[6] = selector[row];
            }
        }
        sNineGrid = QXContext::instance->createVertexBuffer(16, 7);
        if (sNineGrid)
            sNineGrid->upload(data, 0, 16);
    }
    return sNineGrid;
}

QXIndexBuffer* getNineGridIndexBuffer()
{
    if (!sNineGridIndices && QXContext::instance) {
        uint16_t indices[54];
        int n = 0;
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                // The first corner of the cell; i + 4 is the vertex one row further, as a row has
                // four. The middle cell has i = 5 and gives 5, 6, 9 and 9, 6, 10. Nine cells of
                // six indices fill the 54.
                uint16_t i = static_cast<uint16_t>(4 * row + col);
                const uint16_t cell[6] = {i,
                                          static_cast<uint16_t>(i + 1),
                                          static_cast<uint16_t>(i + 4),
                                          static_cast<uint16_t>(i + 4),
                                          static_cast<uint16_t>(i + 1),
                                          static_cast<uint16_t>(i + 5)};
                for (uint16_t index : cell)
                    indices[n++] = index;
            }
        }
        sNineGridIndices = QXContext::instance->createIndexBuffer(54);
        if (sNineGridIndices)
            sNineGridIndices->upload(indices, 0, 54);
    }
    return sNineGridIndices;
}

QXVertexBuffer* getBatchVertexBuffer()
{
    if (!sBatchVertices && QXContext::instance) {
        sBatchVertices = QXContext::instance->createVertexBuffer(kBatchQuads * 4, 9);
        // Generation and used count change together: quads written into the previous buffer are
        // gone, and no draw reads from this one yet.
        ++sBatchGeneration;
        sBatchQuadsUsed = 0;
    }
    return sBatchVertices;
}

unsigned batchVertexBufferGeneration()
{
    return sBatchGeneration;
}

int batchQuadsUsed()
{
    return sBatchQuadsUsed;
}

void setBatchQuadsUsed(int quads)
{
    // Keeps the count within the buffer: -5 becomes 0 and 20000 becomes 16384, which means full.
    sBatchQuadsUsed = std::min(std::max(quads, 0), kBatchQuads);
}

QXIndexBuffer* getBatchIndexBuffer()
{
    if (!sBatchIndices && QXContext::instance) {
        std::vector<uint16_t> indices(static_cast<size_t>(kBatchQuads) * 6);
        for (int q = 0; q < kBatchQuads; ++q) {
            // The last quad starts at 16383 * 4 = 65532 and ends at 65535, the largest 16-bit
            // index; a larger kBatchQuads would wrap here. Quad 1 gives 4, 5, 6, 6, 5, 7.
            const uint16_t base = static_cast<uint16_t>(q * 4);
            const uint16_t quad[6] = {base,
                                      static_cast<uint16_t>(base + 1),
                                      static_cast<uint16_t>(base + 2),
                                      static_cast<uint16_t>(base + 2),
                                      static_cast<uint16_t>(base + 1),
                                      static_cast<uint16_t>(base + 3)};
            std::copy(quad, quad + 6, indices.begin() + q * 6);
        }
        sBatchIndices = QXContext::instance->createIndexBuffer(kBatchQuads * 6);
        if (sBatchIndices)
            sBatchIndices->upload(indices.data(), 0, kBatchQuads * 6);
    }
    return sBatchIndices;
}

void releaseStaticQuadBuffers()
{
    releaseOne(sQuad);
    releaseOne(sQuadFlipX);
    releaseOne(sQuadFlipY);
    releaseOne(sQuadIndices);
    releaseOne(sNineGrid);
    releaseOne(sNineGridIndices);
    releaseOne(sBatchVertices);
    // The generation stays as it is until getBatchVertexBuffer() makes the next buffer, so fetch
    // the buffer first and compare generations afterwards.
    sBatchQuadsUsed = 0;
    releaseOne(sBatchIndices);
}
