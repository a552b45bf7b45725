#pragma once

// A device vertex buffer of 32-bit floats. dispose releases the device buffer
// and keeps the object; an upload after that does nothing.
class QXVertexBuffer {
public:
    virtual void dispose() = 0;
    // Copies numVertices vertices to startVertex; a range past the end copies
    // nothing.
    virtual void upload(const float* data, int startVertex, int numVertices) = 0;
    virtual ~QXVertexBuffer() = default;
};
