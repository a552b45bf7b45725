#pragma once

#include "core/QXXMLTree.h"

#include <cstddef>
#include <vector>

// Storage of the nodes of one document's trees. Elements are only ever
// added, never removed one by one, so nodes sit in chunks of growing size
// and go all at once with the pool: loading a tree costs no allocation per
// node, and freeing a deep tree no recursion.
class QXXMLNodePool {
public:
    QXXMLNodePool() = default;
    QXXMLNodePool(const QXXMLNodePool&) = delete;
    QXXMLNodePool& operator=(const QXXMLNodePool&) = delete;

    // A new empty node belonging to this pool.
    QXXMLTree::Node* make();

    size_t size() const { return mSize; }
    // Destroys the nodes made after the pool had `size` of them (what a
    // load that failed half-way had added).
    void shrinkTo(size_t size);

private:
    static constexpr size_t kFirstChunk = 16;
    // Chunks stay well under the C library's mmap threshold: larger ones
    // were mapped and unmapped on every load, a page fault per 4 KB.
    static constexpr size_t kLargestChunk = 256;

    // Each chunk is reserved once and never grows past it, so node
    // addresses stay put.
    std::vector<std::vector<QXXMLTree::Node>> mChunks;
    size_t mSize = 0;
};
