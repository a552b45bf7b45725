/*
 * Computes a value tree's memory by recursion: a container is charged one rounded block for its
 * entries plus what its children hold below their slots.
 */
#include "server/db/DBFootprint.h"

#include "server/db/DBValue.h"

size_t DBFootprint::text(size_t length)
{
    // A text of exactly kInline bytes still costs nothing; one byte more is charged as a whole
    // block.
    return length > DBText::kInline ? block(length) : 0;
}

size_t DBFootprint::elements(size_t entries)
{
    return block(entries * sizeof(DBValue));
}

size_t DBFootprint::members(size_t entries)
{
    return block(entries * sizeof(DBMemberList::Entry));
}

size_t DBFootprint::memberEntry(std::string_view key)
{
    return sizeof(DBMemberList::Entry) + text(key);
}

size_t DBFootprint::elementEntry()
{
    return sizeof(DBValue);
}

size_t DBFootprint::of(const DBValue& value)
{
    switch (value.type()) {
    case DBValue::String:
        return text(value.text());
    case DBValue::Array: {
        size_t bytes = elements(value.elements().size());
        for (const DBValue& element : value.elements())
            bytes += of(element);
        return bytes;
    }
    case DBValue::Object: {
        size_t bytes = members(value.members().size());
        // The entries block already covers this member's slot, so only a long key and the value's
        // own content are added.
        for (const auto& [key, member] : value.members())
            bytes += text(key.size()) + of(member);
        return bytes;
    }
    default:
        return 0;
    }
}
