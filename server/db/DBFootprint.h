#pragma once

#include <cstddef>
#include <string_view>

class DBValue;

// The memory a tree takes by the one formula the readers charge to their
// DBLoadBudget and the live store keeps its total by: every container's
// block of exactly its entries, and every text too long to sit inline in its
// value, each rounded as the allocator rounds a block. A value's own slot
// lies in its parent's block.
class DBFootprint {
public:
    // What an allocation of `bytes` takes from the system (0 for none).
    static size_t block(size_t bytes) { return bytes == 0 ? 0 : (bytes + 8 + 15) / 16 * 16; }
    // The block a text of this length needs beside its value (0 inline).
    static size_t text(size_t length);
    static size_t text(std::string_view text) { return DBFootprint::text(text.size()); }
    // The blocks of an array or an object with `entries` entries.
    static size_t elements(size_t entries);
    static size_t members(size_t entries);

    // Everything the value holds below its own slot.
    static size_t of(const DBValue& value);
    // The value as a member of an object (key and slot included, as an
    // object's block grows by one entry).
    static size_t memberEntry(std::string_view key);
    static size_t elementEntry();
};
