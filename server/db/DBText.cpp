/*
 * Handles text over 23 bytes, whose block has one owner at a time, and assignment between texts.
 */
#include "server/db/DBText.h"

#include <cstring>

void DBText::placeOnHeap(std::string_view text)
{
    char* block = new char[text.size()];
    std::memcpy(block, text.data(), text.size());
    const size_t size = text.size();
    std::memcpy(mBytes, &block, sizeof block);
    std::memcpy(mBytes + 8, &size, sizeof size);
    mBytes[kTagByte] = static_cast<char>(kHeapTag);
}

DBText& DBText::operator=(const DBText& other)
{
    // The copy is complete before the old text is released, so a failed allocation leaves this one
    // unchanged.
    if (this != &other)
        *this = DBText(other.view());
    return *this;
}

DBText& DBText::operator=(DBText&& other) noexcept
{
    if (this != &other) {
        release();
        std::memcpy(mBytes, other.mBytes, sizeof mBytes);
        // The source becomes empty inline text, so its destructor does not free the block.
        other.mBytes[kTagByte] = 0;
    }
    return *this;
}

void DBText::release() noexcept
{
    if (isHeap())
        delete[] heapData();
    mBytes[kTagByte] = 0;
}
