/*
 * Grows the pool by whole chunks and cuts it back to a mark, freeing the chunks opened since.
 */
#include "core/QXXMLNodePool.h"

#include <algorithm>
#include <new>

void* QXXMLNodePool::allocateInNewChunk(size_t size)
{
    // new[] aligns to at least alignof(std::max_align_t), which covers
    // every type the pool holds.
    const size_t chunkSize = std::max(size, mNextChunk);
    // An oversized block leaves the doubling from 1024 up to 65536 bytes where it was.
    if (size <= kLargestChunk)
        mNextChunk = std::min(mNextChunk * 2, kLargestChunk);
    mChunks.push_back({std::unique_ptr<char[]>(new char[chunkSize]), chunkSize});
    mRoom = chunkSize;
    mUsed = size;
    return mChunks.back().data.get();
}

void QXXMLNodePool::rewind(const Mark& mark)
{
    // A mark that counts more chunks than the pool now has is ignored.
    if (mark.chunks > mChunks.size())
        return;
    mChunks.resize(mark.chunks);
    mRoom = mChunks.empty() ? 0 : mChunks.back().size;
    mUsed = mark.used;
    mElements = mark.elements;
    mAttributes = mark.attributes;
}
