/*
 * Pairs Direct3D 9 vertex and index buffers with the sizes the context needs to bind and draw
 * them. The fields are public because the context reads the device pointer, stride and triangle
 * count directly.
 */
#pragma once

#include "d3d9/D3D9.h"
#include "render/QXIndexBuffer.h"
#include "render/QXVertexBuffer.h"

class DirectX9VertexBuffer : public QXVertexBuffer {
public:
    DirectX9VertexBuffer(IDirect3DVertexBuffer9* buffer, int vertices, int strideBytes)
        : vertexBuffer(buffer), numVertices(vertices), stride(strideBytes) {}
    ~DirectX9VertexBuffer() override;
    void dispose() override;
    void upload(const float* data, int startVertex, int count) override;

    IDirect3DVertexBuffer9* vertexBuffer;
    int numVertices;
    /* In bytes, not floats. */
    int stride;
};

class DirectX9IndexBuffer : public QXIndexBuffer {
public:
    /* Only whole triangles count: 10 indices give 3. */
    DirectX9IndexBuffer(IDirect3DIndexBuffer9* buffer, int indices)
        : indexBuffer(buffer), numIndices(indices), numTriangles(indices / 3) {}
    ~DirectX9IndexBuffer() override;
    void dispose() override;
    void upload(const uint16_t* indices, int startIndex, int count) override;

    IDirect3DIndexBuffer9* indexBuffer;
    int numIndices;
    int numTriangles;
};
