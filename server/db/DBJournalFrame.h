#pragma once

#include "server/db/DBBaseId.h"
#include "server/db/DBCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>

class DBJournalRecord;

// The journal file's layout. A header names the database the journal
// belongs to, the database file the records apply to and the stamp the first
// of them carries; each record follows as a frame: its length and the
// checksum of its stored bytes, then the payload through the database's
// scramble table. A frame cut short, or one whose checksum fails, ends the
// journal there.
//
// Headers of the first layout name no database; they are still read (their
// journals are taken as the database's whose name they bear on disk), and
// every journal made or started over gets the current layout.
class DBJournalFrame {
public:
    struct Header {
        DBBaseId base;
        uint64_t firstSeq = 1;
        // The database's name; empty in a header of the first layout.
        std::string database;
        // The header's length in the file: records begin here.
        size_t size = 0;
    };

    // Names longer than a file name can be are refused.
    static constexpr size_t kMaxNameSize = 255;
    static constexpr size_t kMaxHeaderSize = 8 + 4 + DBBaseId::kEncodedSize + 8 + 2 + kMaxNameSize + 4;
    static constexpr size_t kFrameHeaderSize = 8;
    // A record holds at most a change of the database's whole text.
    static constexpr size_t kMaxPayload = DBCodec::kMaxTextSize + (size_t(16) << 20);

    // The header's bytes (its `size` is ignored).
    static std::string header(const Header& header);
    // Reads a header from the first bytes of a file (all of it when it is
    // shorter than kMaxHeaderSize); false when they are no header.
    static bool readHeader(const uint8_t* bytes, size_t size, Header& header);

    // Appends the record's frame to `out`.
    static void frame(const DBJournalRecord& record, std::string& out);
    // The payload's stored length and checksum from a frame's first bytes.
    static void readFrameHeader(const uint8_t* bytes, uint32_t& length, uint32_t& crc);
    // Checks the stored payload against its checksum and unscrambles it in
    // place.
    static bool openPayload(uint8_t* payload, size_t length, uint32_t crc);
};
