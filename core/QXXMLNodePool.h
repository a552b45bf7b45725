#pragma once

#include "core/QXXMLTree.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

// Storage of one document's trees: their nodes, the arrays of their
// attributes and the bytes of their names, texts and values. Elements are
// only ever added, never removed one by one, so everything sits in chunks
// taken from the front and goes all at once with the pool: loading a tree
// costs no allocation per node or per string, and freeing it no walk.
class QXXMLNodePool {
    static_assert(std::is_trivially_destructible<QXXMLTree::Node>::value, "the pool never runs destructors");

public:
    // Where the pool had got to; rewind drops what was made after it (what
    // a load that failed half-way had added).
    struct Mark {
        size_t chunks = 0;
        size_t used = 0;
        uint32_t elements = 0;
        uint32_t attributes = 0;
    };

    QXXMLNodePool() = default;
    QXXMLNodePool(const QXXMLNodePool&) = delete;
    QXXMLNodePool& operator=(const QXXMLNodePool&) = delete;

    // A new empty node belonging to this pool; null once the pool holds
    // QXXMLTree::kMaxElements.
    QXXMLTree::Node* make()
    {
        if (mElements >= QXXMLTree::kMaxElements)
            return nullptr;
        auto* node = new (allocate(sizeof(QXXMLTree::Node), alignof(QXXMLTree::Node))) QXXMLTree::Node();
        ++mElements;
        return node;
    }
    // Counts count more attributes against QXXMLTree::kMaxAttributes;
    // false, and nothing counted, past it.
    bool takeAttributes(size_t count)
    {
        if (count > QXXMLTree::kMaxAttributes - mAttributes)
            return false;
        mAttributes += static_cast<uint32_t>(count);
        return true;
    }
    uint32_t elements() const { return mElements; }
    uint32_t attributes() const { return mAttributes; }
    // Room for size bytes, kept as long as the pool.
    char* allocateText(size_t size) { return static_cast<char*>(allocate(size, 1)); }
    template <class T>
    T* allocateArray(size_t count)
    {
        static_assert(std::is_trivially_destructible<T>::value, "the pool never runs destructors");
        if (count > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
    }
    Mark mark() const { return {mChunks.size(), mUsed, mElements, mAttributes}; }
    void rewind(const Mark& mark);

private:
    static constexpr size_t kFirstChunk = 1024;
    // Chunks stay well under the C library's mmap threshold: larger ones
    // were mapped and unmapped on every load, a page fault per 4 KB. Only a
    // single block larger than this gets a chunk of its own size.
    static constexpr size_t kLargestChunk = 64 * 1024;

    struct Chunk {
        std::unique_ptr<char[]> data;
        size_t size = 0;
    };

    void* allocate(size_t size, size_t align)
    {
        // Kept in line: most blocks fit the chunk being filled.
        const size_t at = (mUsed + align - 1) & ~(align - 1);
        if (mRoom != 0 && at <= mRoom && size <= mRoom - at) {
            mUsed = at + size;
            return mChunks.back().data.get() + at;
        }
        return allocateInNewChunk(size);
    }
    void* allocateInNewChunk(size_t size);

    std::vector<Chunk> mChunks;
    // The size of the last chunk (0 without chunks).
    size_t mRoom = 0;
    // Bytes taken from the front of the last chunk.
    size_t mUsed = 0;
    size_t mNextChunk = kFirstChunk;
    uint32_t mElements = 0;
    uint32_t mAttributes = 0;
};
