#pragma once

#include <cstdint>
#include <vector>

#include "render/QXIndexBuffer.h"

// An index buffer of the null device: the indices, kept in memory.
class NullIndexBuffer : public QXIndexBuffer {
public:
    explicit NullIndexBuffer(int numIndices);
    void dispose() override;
    void upload(const uint16_t* indices, int startIndex, int count) override;

    int getNumIndices() const { return mNumIndices; }
    // Empty once disposed.
    const std::vector<uint16_t>& getIndices() const { return mIndices; }

private:
    std::vector<uint16_t> mIndices;
    int mNumIndices;
};
