#pragma once

// A device vertex buffer of 32-bit floats. dispose releases the device buffer
// and keeps the object; an upload after that does nothing.
class QXVertexBuffer {
public:
    virtual void dispose() = 0;
    // Copies numVertices vertices to startVertex; a range past the end copies
    // nothing.
    virtual void upload(const float* data, int startVertex, int numVertices) = 0;
    // An upload that never waits for draws sent before it: the caller
    // writes only where none of them reads. startOver begins the buffer
    // again: what it held is dropped (the device may give it fresh storage
    // while earlier draws still read the old). Otherwise the range lies past
    // everything written since the buffer last started over. Devices whose
    // uploads never wait copy as upload does.
    virtual void append(const float* data, int startVertex, int numVertices, bool startOver)
    {
        (void)startOver;
        upload(data, startVertex, numVertices);
    }
    virtual ~QXVertexBuffer() = default;
};
