#pragma once

#include <vector>

#include "render/QXVertexBuffer.h"

// A vertex buffer of the null device: the floats, kept in memory.
class NullVertexBuffer : public QXVertexBuffer {
public:
    NullVertexBuffer(int numVertices, int floatsPerVertex);
    void dispose() override;
    void upload(const float* data, int startVertex, int numVertices) override;

    int getNumVertices() const { return mNumVertices; }
    int getFloatsPerVertex() const { return mFloatsPerVertex; }
    // Empty once disposed.
    const std::vector<float>& getData() const { return mData; }

private:
    std::vector<float> mData;
    int mNumVertices;
    int mFloatsPerVertex;
};
