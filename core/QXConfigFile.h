#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/QXIdIndex.h"
#include "core/QXRankedList.h"
#include "core/QXTextLines.h"

class QXByteArray;
class QXStringVector;

// An INI-style text: ordered sections of ordered key=value pairs. Names and
// keys compare byte for byte; all values are text.
//
// A config may hold hundreds of thousands of keys (a downloaded file, a
// script adding them one by one), so nothing here walks the whole file per
// call: the bytes of every name, key and value sit in one block, sections
// and pairs are small records of offsets, and two hash indexes find a
// section by name and a pair by section and key. A parse costs a few bytes
// per byte of text and is linear in it.
class QXConfigFile {
public:
    // One section with its pairs, as copied out by items().
    struct Item {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };

    std::string url;
    std::string extra;

    QXConfigFile() = default;
    QXConfigFile(const QXConfigFile&) = delete;
    QXConfigFile& operator=(const QXConfigFile&) = delete;

    // Applies the header and key rules to lines whose blanks have already
    // been dealt with; keys before any valid header are ignored.
    void parse(const std::vector<std::string>& lines, const std::string& url, const std::string& extra = "");
    void parse(const QXStringVector& lines, const std::string& url, const std::string& extra = "");
    void parse(const QXTextLines& lines, const std::string& url, const std::string& extra = "");
    // Loaded-file form: split at CR LF, blanks outside double quotes removed
    // (the quotes dropped), empty and "#" lines skipped. Parses and answers
    // true only when the first remaining line is a section header (and the
    // text is within QXTextLines::kMaxTextBytes).
    bool parseText(std::string_view text, const std::string& url);
    // The config.ini form: the array's lines from its position (LF or CR LF
    // ends), blanks outside double quotes removed, no comment lines. A text
    // past QXTextLines::kMaxTextBytes adds nothing.
    void parseLines(QXByteArray& bytes, const std::string& url);
    void parseLines(std::string_view text, const std::string& url);
    static bool isHeader(std::string_view line);

    // The written form: "[name]" CR LF, "key=value" CR LF per pair, then an
    // empty CR LF line after each section. A name, key or value holding a
    // blank is written in double quotes so that it reads back unchanged; its
    // CR and LF characters are left out, so that each pair stays one line.
    std::string toText() const;

    // Shared result vectors, refilled by each call.
    QXStringVector* getItems() const;
    QXStringVector* getItemKeys(const std::string& section) const;

    bool hasItem(const std::string& name) const;
    bool addItem(const std::string& name);
    bool sortItem(const std::string& name, int index);
    bool setItem(const std::string& oldName, const std::string& newName);
    bool removeItem(const std::string& name);
    // Null when the section or the key is missing. The text stays valid
    // until the config is next changed.
    const char* getItemVal(const std::string& section, const std::string& key) const;
    bool setItemVal(const std::string& section, const std::string& key, const std::string& value);
    bool removeItemVal(const std::string& section, const std::string& key);
    int numItems() const { return static_cast<int>(mOrder.size()); }
    void clearItems();

    // Every section with its pairs, in order: a copy, for writers and checks.
    std::vector<Item> items() const;
    // The section at index in order (a copy; empty past the end).
    Item itemAt(int index) const;
    // Bytes this config holds (its records, indexes and text).
    size_t heldBytes() const;

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    // Bytes of one name, key or value in mBytes (a NUL follows each, so a
    // value can be handed out as a C string).
    struct Span {
        uint32_t at = kNone;
        uint32_t size = 0;
    };
    // The key's bytes, a NUL, the value's bytes and a NUL, in one run of
    // mBytes: one offset serves both, which leaves room for the link back
    // (a pair taken out from anywhere in its section is unlinked without a
    // walk) in the same 24 bytes.
    struct Pair {
        uint32_t at = kNone;
        uint32_t keySize = 0;
        uint32_t valueSize = 0;
        uint32_t next = kNone;     // the section's next pair, in order; the next free pair once freed
        uint32_t prev = kNone;     // the section's pair before, in order
        uint32_t section = kNone;  // kNone while free
    };
    struct Section {
        Span name;
        uint32_t first = kNone;  // the next free section once freed
        uint32_t last = kNone;
    };
    class Parser;

    std::string_view text(Span span) const { return std::string_view(mBytes.data() + span.at, span.size); }
    std::string_view keyOf(const Pair& pair) const { return std::string_view(mBytes.data() + pair.at, pair.keySize); }
    uint32_t valueAt(const Pair& pair) const { return pair.at + pair.keySize + 1; }
    std::string_view valueOf(const Pair& pair) const
    {
        return std::string_view(mBytes.data() + valueAt(pair), pair.valueSize);
    }
    Span store(std::string_view bytes);
    // Stores the key and the value of pair together.
    void store(Pair& pair, std::string_view key, std::string_view value);
    void release(Span span) { mDeadBytes += span.size + 1; }
    void release(const Pair& pair) { mDeadBytes += size_t(pair.keySize) + pair.valueSize + 2; }
    // Copies the live bytes into a new block once more than half of the
    // block is dead (values replaced, pairs removed): a config edited all
    // session keeps the size of what it holds.
    void compactIfWasteful();

    static size_t hashName(std::string_view name);
    static size_t hashKey(uint32_t section, std::string_view key);
    uint32_t findSection(std::string_view name) const;
    uint32_t findPair(uint32_t section, std::string_view key) const;
    uint32_t addSection(std::string_view name);
    // Appends the pair or replaces the value of the key in its place.
    void setPair(uint32_t section, std::string_view key, std::string_view value);
    void freePair(uint32_t pair);
    void reserve(size_t sections, size_t pairs);

    std::string mBytes;
    size_t mDeadBytes = 0;
    std::vector<Section> mSections;
    std::vector<Pair> mPairs;
    uint32_t mFreeSection = kNone;
    uint32_t mFreePair = kNone;
    // Section ids in order: a section's place is found, and it is moved or
    // taken out, without walking the others.
    QXRankedSequence<uint32_t> mOrder;
    QXIdIndex mSectionIndex;
    QXIdIndex mPairIndex;
};
