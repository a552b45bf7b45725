#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Names one version of a database file by its length and checksum, or its
// absence. The journal beside the file says which version its records
// apply to, so a journal is never replayed onto a file it does not belong
// to (one written since, or put there by hand).
struct DBBaseId {
    static constexpr size_t kEncodedSize = 13;

    bool present = false;
    uint64_t size = 0;
    uint32_t crc = 0;

    static DBBaseId absent() { return DBBaseId(); }
    static DBBaseId of(const uint8_t* bytes, size_t size);

    void encode(std::string& out) const;
    // Reads kEncodedSize bytes.
    static DBBaseId decode(const uint8_t* bytes);

    friend bool operator==(const DBBaseId& a, const DBBaseId& b)
    {
        return a.present == b.present && a.size == b.size && a.crc == b.crc;
    }
    friend bool operator!=(const DBBaseId& a, const DBBaseId& b) { return !(a == b); }
};
