#pragma once

#include "server/db/DBBaseId.h"
#include "server/db/DBCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>

class DBJournalRecord;

// The journal file's layout. A header names the database file the records
// apply to and the stamp the first of them carries; each record follows as
// a frame: its length and the checksum of its stored bytes, then the
// payload through the database's scramble table. A frame cut short, or one
// whose checksum fails, ends the journal there.
class DBJournalFrame {
public:
    struct Header {
        DBBaseId base;
        uint64_t firstSeq = 1;
    };

    static constexpr size_t kHeaderSize = 8 + 4 + DBBaseId::kEncodedSize + 8 + 4;
    static constexpr size_t kFrameHeaderSize = 8;
    // A record holds at most a change of the database's whole text.
    static constexpr size_t kMaxPayload = DBCodec::kMaxTextSize + (size_t(16) << 20);

    static std::string header(const Header& header);
    static bool readHeader(const uint8_t* bytes, size_t size, Header& header);

    // Appends the record's frame to `out`.
    static void frame(const DBJournalRecord& record, std::string& out);
    // The payload's stored length and checksum from a frame's first bytes.
    static void readFrameHeader(const uint8_t* bytes, uint32_t& length, uint32_t& crc);
    // Checks the stored payload against its checksum and unscrambles it in
    // place.
    static bool openPayload(uint8_t* payload, size_t length, uint32_t crc);
};
