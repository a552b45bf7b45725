/*
 * Copies 16-bit indices into a Direct3D index buffer and gives up the reference to it.
 */
#include "render/d3d9/DirectX9IndexBuffer.h"

#include "render/QXRenderError.h"

#include <cstring>

DirectX9IndexBuffer::~DirectX9IndexBuffer()
{
    dispose();
}

void DirectX9IndexBuffer::dispose()
{
    if (indexBuffer)
        indexBuffer->Release();
    // Nulled so that the destructor's dispose cannot release twice.
    indexBuffer = nullptr;
}

void DirectX9IndexBuffer::upload(const uint16_t* indices, int startIndex, int count)
{
    // Summed in 64 bits so it cannot overflow: with numIndices 6, start 4 and count 3 give 7, and
    // nothing is written.
    if (!indexBuffer || !indices || startIndex < 0 || count < 0 ||
        static_cast<long long>(startIndex) + count > numIndices)
        return;
    // Lock reads offset 0 with size 0 as the whole buffer.
    if (count == 0)
        return;
    // Only the range written is locked, so only it reaches the driver.
    void* bits = nullptr;
    if (FAILED(indexBuffer->Lock(static_cast<UINT>(startIndex) * 2, static_cast<UINT>(count) * 2, &bits, 0)))
        throw QXRenderError("d3dIB Lock Failed");
    std::memcpy(bits, indices, static_cast<size_t>(count) * 2);
    if (FAILED(indexBuffer->Unlock()))
        throw QXRenderError("d3dIB Unlock Failed");
}
