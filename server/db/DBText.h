#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The text of a string value or of an object's key: set once, read as a
// view. Up to kInline bytes
// sit in the value itself, so the short names, item codes and document ids
// (sixteen digits) a database is mostly made of cost no allocation; longer
// text is one block of exactly its size. 24 bytes, the size of the other
// kinds a value holds.
class DBText {
public:
    static constexpr size_t kInline = 23;

    // Short text, moves and frees are inline: a large tree makes and frees
    // them by the hundred thousand.
    DBText() noexcept { mBytes[kTagByte] = 0; }
    explicit DBText(std::string_view text)
    {
        if (text.size() > kInline) {
            placeOnHeap(text);
            return;
        }
        std::memcpy(mBytes, text.data(), text.size());
        mBytes[kTagByte] = static_cast<char>(text.size());
    }
    // Text whose bytes lie in a larger buffer, with at least 24 bytes
    // readable from its start: short text is copied as one fixed block,
    // without a call (the bytes past its end are never read back).
    struct Padded {};
    DBText(std::string_view text, Padded)
    {
        if (text.size() > kInline) {
            placeOnHeap(text);
            return;
        }
        std::memcpy(mBytes, text.data(), sizeof mBytes);
        mBytes[kTagByte] = static_cast<char>(text.size());
    }
    ~DBText()
    {
        if (isHeap())
            release();
    }
    DBText(const DBText& other) : DBText(other.view()) {}
    // The block, if any, changes hands with the bytes that point to it.
    DBText(DBText&& other) noexcept
    {
        std::memcpy(mBytes, other.mBytes, sizeof mBytes);
        other.mBytes[kTagByte] = 0;
    }
    DBText& operator=(const DBText& other);
    DBText& operator=(DBText&& other) noexcept;

    std::string_view view() const
    {
        if (isHeap())
            return {heapData(), heapSize()};
        return {mBytes, static_cast<uint8_t>(mBytes[kTagByte])};
    }
    size_t size() const { return isHeap() ? heapSize() : static_cast<uint8_t>(mBytes[kTagByte]); }
    // Short text lies in the object itself, so 24 bytes are readable from
    // the start of its view (those past its end hold nothing of use).
    bool isInline() const { return !isHeap(); }
    // Keys are DBText too, looked up and compared as views.
    operator std::string_view() const { return view(); }

    friend bool operator==(const DBText& a, const DBText& b) { return a.view() == b.view(); }
    friend bool operator!=(const DBText& a, const DBText& b) { return a.view() != b.view(); }
    friend bool operator<(const DBText& a, const DBText& b) { return a.view() < b.view(); }

private:
    // The last byte holds the inline length (0..kInline), or kHeapTag when
    // the first sixteen bytes hold a pointer and a length instead.
    static constexpr size_t kTagByte = 23;
    static constexpr uint8_t kHeapTag = 0xFF;

    bool isHeap() const { return static_cast<uint8_t>(mBytes[kTagByte]) == kHeapTag; }
    const char* heapData() const
    {
        const char* block = nullptr;
        std::memcpy(&block, mBytes, sizeof block);
        return block;
    }
    size_t heapSize() const
    {
        size_t size = 0;
        std::memcpy(&size, mBytes + 8, sizeof size);
        return size;
    }
    void placeOnHeap(std::string_view text);
    void release() noexcept;

    alignas(8) char mBytes[24];
};
