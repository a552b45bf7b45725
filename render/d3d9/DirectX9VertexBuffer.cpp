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
    void* bits = nullptr;
    if (FAILED(vertexBuffer->Lock(0, 0, &bits, 0)))
        throw QXRenderError("d3dVB Lock Failed");
    std::memcpy(static_cast<char*>(bits) + static_cast<size_t>(startVertex) * stride, data,
                static_cast<size_t>(count) * stride);
    if (FAILED(vertexBuffer->Unlock()))
        throw QXRenderError("d3dVB Unlock Failed");
}
