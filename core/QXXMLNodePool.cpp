#include "core/QXXMLNodePool.h"

#include <algorithm>

QXXMLTree::Node* QXXMLNodePool::make()
{
    if (mChunks.empty() || mChunks.back().size() == mChunks.back().capacity()) {
        const size_t grown = mChunks.empty() ? kFirstChunk : mChunks.back().capacity() * 2;
        mChunks.emplace_back();
        mChunks.back().reserve(std::min(grown, kLargestChunk));
    }
    QXXMLTree::Node& node = mChunks.back().emplace_back();
    node.pool = this;
    ++mSize;
    return &node;
}

void QXXMLNodePool::shrinkTo(size_t size)
{
    while (mSize > size) {
        mChunks.back().pop_back();
        --mSize;
        // An emptied chunk keeps its size for the chunks after it.
        if (mChunks.back().empty() && mChunks.size() > 1)
            mChunks.pop_back();
    }
}
