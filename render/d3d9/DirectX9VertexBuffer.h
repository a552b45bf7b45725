/*
 * Owns one reference to a Direct3D vertex buffer; upload and append share write and differ only in
 * lock flags.
 */
#pragma once

#include "d3d9/D3D9.h"
#include "render/QXVertexBuffer.h"

class DirectX9VertexBuffer : public QXVertexBuffer {
public:
    DirectX9VertexBuffer(IDirect3DVertexBuffer9* buffer, int vertices, int strideBytes)
        : vertexBuffer(buffer), numVertices(vertices), stride(strideBytes)
    {
    }
    ~DirectX9VertexBuffer() override;
    void dispose() override;
    void upload(const float* data, int startVertex, int count) override;
    /* Without startOver, the range must avoid vertices that pending draws still read. */
    void append(const float* data, int startVertex, int count, bool startOver) override;

    IDirect3DVertexBuffer9* vertexBuffer;
    int numVertices;
    /* In bytes: at stride 32, vertex 10 starts at 320. */
    int stride;

private:
    void write(const float* data, int startVertex, int count, DWORD flags);
};
