/*
 * Owns one reference to a Direct3D index buffer, with the index count that upload checks its range
 * against.
 */
#pragma once

#include "d3d9/D3D9.h"
#include "render/QXIndexBuffer.h"

class DirectX9IndexBuffer : public QXIndexBuffer {
public:
    DirectX9IndexBuffer(IDirect3DIndexBuffer9* buffer, int indices)
        : indexBuffer(buffer), numIndices(indices), numTriangles(indices / 3)
    {
    }
    ~DirectX9IndexBuffer() override;
    void dispose() override;
    void upload(const uint16_t* indices, int startIndex, int count) override;

    IDirect3DIndexBuffer9* indexBuffer;
    int numIndices;
    /* Whole triangles only: 8 indices give 2. */
    int numTriangles;
};
