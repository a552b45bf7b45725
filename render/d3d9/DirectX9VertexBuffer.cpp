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
    write(data, startVertex, count, 0);
}

void DirectX9VertexBuffer::append(const float* data, int startVertex, int count, bool startOver)
{
    write(data, startVertex, count, startOver ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
}

void DirectX9VertexBuffer::write(const float* data, int startVertex, int count, DWORD flags)
{
    if (!vertexBuffer || !data || startVertex < 0 || count < 0 ||
        static_cast<long long>(startVertex) + count > numVertices)
        return;
    if (count == 0)
        return;
    // Only the range written is locked, so only it reaches the driver: the
    // image queue writes a few quads into a buffer sized for thousands. A
    // discard locks the whole buffer, so the driver may swap in fresh
    // storage rather than wait for the draws reading the old.
    const bool whole = (flags & D3DLOCK_DISCARD) != 0;
    const UINT offset = static_cast<UINT>(startVertex) * static_cast<UINT>(stride);
    void* bits = nullptr;
    if (FAILED(vertexBuffer->Lock(whole ? 0 : offset, whole ? 0 : static_cast<UINT>(count) * static_cast<UINT>(stride),
                                  &bits, flags)))
        throw QXRenderError("d3dVB Lock Failed");
    std::memcpy(static_cast<char*>(bits) + (whole ? offset : 0), data, static_cast<size_t>(count) * stride);
    if (FAILED(vertexBuffer->Unlock()))
        throw QXRenderError("d3dVB Unlock Failed");
}
