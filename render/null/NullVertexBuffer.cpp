/*
 * Holds the vertices as one flat float array, which dispose empties; uploads after that are
 * ignored.
 */
#include "render/null/NullVertexBuffer.h"

#include <algorithm>

NullVertexBuffer::NullVertexBuffer(int numVertices, int floatsPerVertex)
    : mData(static_cast<size_t>(numVertices) * static_cast<size_t>(floatsPerVertex), 0.0f),
      mNumVertices(numVertices),
      mFloatsPerVertex(floatsPerVertex)
{
}

void NullVertexBuffer::dispose()
{
    mData.clear();
    mData.shrink_to_fit();
}

void NullVertexBuffer::upload(const float* data, int startVertex, int numVertices)
{
    // A range past the end is refused whole, not clipped: in a buffer of 4 vertices, start 3 with
    // 2 vertices reaches 5 and copies nothing.
    if (mData.empty() || !data || startVertex < 0 || numVertices < 0 ||
        static_cast<long long>(startVertex) + numVertices > mNumVertices)
        return;
    const size_t stride = static_cast<size_t>(mFloatsPerVertex);
    std::copy(data, data + static_cast<size_t>(numVertices) * stride,
              mData.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(startVertex) * stride));
}
