#include "render/d3d9/DirectX9VertexBuffer.h"

#include "render/QXRenderError.h"

#include <cstring>

DirectX9VertexBuffer::~DirectX9VertexBuffer()
{
    dispose();
}

void DirectX9VertexBuffer::dispose()
{
    if (vertexBuffer)
        vertexBuffer->Release();
    vertexBuffer = nullptr;
}

void DirectX9VertexBuffer::upload(const float* data, int startVertex, int count)
{
    if (!vertexBuffer || !data || startVertex < 0 || count < 0 ||
        static_cast<long long>(startVertex) + count > numVertices)
        return;
    if (count == 0)
        return;
    // Only the range written is locked, so only it reaches the driver: the
    // image queue writes a few quads into a buffer sized for thousands.
    void* bits = nullptr;
    if (FAILED(vertexBuffer->Lock(static_cast<UINT>(startVertex) * static_cast<UINT>(stride),
                                  static_cast<UINT>(count) * static_cast<UINT>(stride), &bits, 0)))
        throw QXRenderError("d3dVB Lock Failed");
    std::memcpy(bits, data, static_cast<size_t>(count) * stride);
    if (FAILED(vertexBuffer->Unlock()))
        throw QXRenderError("d3dVB Unlock Failed");
}
