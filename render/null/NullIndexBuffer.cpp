/*
 * Keeps the indices in a vector sized once; an empty vector marks a disposed buffer, which ignores
 * uploads.
 */
#include "render/null/NullIndexBuffer.h"

#include <algorithm>

NullIndexBuffer::NullIndexBuffer(int numIndices) : mIndices(static_cast<size_t>(numIndices), 0), mNumIndices(numIndices)
{
}

void NullIndexBuffer::dispose()
{
    mIndices.clear();
    mIndices.shrink_to_fit();
}

void NullIndexBuffer::upload(const uint16_t* indices, int startIndex, int count)
{
    // The sum is taken in 64 bits so that it cannot overflow.
    if (mIndices.empty() || !indices || startIndex < 0 || count < 0 ||
        static_cast<long long>(startIndex) + count > mNumIndices)
        return;
    std::copy(indices, indices + count, mIndices.begin() + startIndex);
}
