#pragma once

#include "server/db/DBBaseId.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One change of a database as its journal keeps it: what the change did to
// the collection's list of documents, by place, so replaying it gives the
// same tree whatever ids were generated or which documents a query met.
// Document texts are the escaped JSON dialect, without its format line.
struct DBJournalRecord {
    enum Kind : uint8_t {
        // A document appended to the collection (made when absent).
        Append = 1,
        // The document put at each place (a copy each), with the id given
        // for that place when the document holds none.
        Replace = 2,
        // The documents at the places removed (places ascending); a
        // collection left empty goes with its last document.
        Remove = 3,
        // The database file `base` holds every change stamped below
        // `foldedBelow`: those are skipped when the journal is replayed onto
        // that file.
        Folded = 4,
    };

    struct Place {
        uint64_t index = 0;
        std::string_view id;
    };

    Kind kind = Append;
    uint64_t seq = 0;
    std::string_view collection;
    std::string_view document;
    std::vector<Place> places;
    DBBaseId base;
    uint64_t foldedBelow = 0;

    // The payload's bytes (unscrambled).
    void encode(std::string& out) const;
    // Views into `payload`, which must outlive the record. False when the
    // bytes are no well-formed record.
    bool decode(std::string_view payload);

    // Only the kind and the stamp, for a pass that skips records.
    static bool peek(std::string_view payload, Kind& kind, uint64_t& seq);
};
