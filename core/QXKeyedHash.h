#pragma once

#include <cstdint>
#include <string_view>

// The hash of byte strings that outside input chooses (a downloaded config's
// names and keys, a document's ids) for the tables that find them. A fixed
// hash lets whoever writes the file pick keys that all land in one run of
// slots, so that every lookup walks the whole run: 80,000 such keys took 13 s
// to read. This one is SipHash-2-4 under a key drawn once per process from
// the system's random source, so no file can aim its keys at the slots.
class QXKeyedHash {
public:
    struct Key {
        uint64_t k0 = 0;
        uint64_t k1 = 0;
    };

    // Under the process's key.
    static uint64_t of(std::string_view bytes) { return of(bytes, processKey()); }
    static uint64_t of(std::string_view bytes, const Key& key);

    // Drawn on first use (from any thread: a function-local static), then
    // only read.
    static const Key& processKey();
};
