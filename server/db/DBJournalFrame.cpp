/*
 * Builds the journal's bytes and reads them back: a header at the front of the file, then a frame
 * around each record. DBJournal writes what header and frame produce; DBJournalReader calls
 * readHeader first, then, for each record, readFrameHeader and openPayload with the length and
 * checksum that gave. No file is touched here, and the caller must bound a frame's length before
 * using it.
 */
#include "server/db/DBJournalFrame.h"

#include "server/db/DBByteOrder.h"
#include "server/db/DBJournalRecord.h"
#include "server/db/DBScrambleTable.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

const char kMagic[8] = {'Q', 'X', 'D', 'B', 'J', 'R', 'N', 'L'};
// 1: base and first stamp; 2: the database's name after them.
constexpr uint32_t kFirstVersion = 1;
constexpr uint32_t kVersion = 2;
// Magic at 0, version at 8, base at 12, then the first stamp: the same in both versions.
constexpr size_t kFixedSize = 8 + 4 + DBBaseId::kEncodedSize + 8;

uint32_t checksum(const void* bytes, size_t size)
{
    return static_cast<uint32_t>(crc32_z(crc32_z(0L, Z_NULL, 0), static_cast<const Bytef*>(bytes), size));
}

}  // namespace

std::string DBJournalFrame::header(const Header& header)
{
    std::string out(kMagic, sizeof kMagic);
    DBByteOrder::put(out, kVersion, 4);
    header.base.encode(out);
    DBByteOrder::put(out, header.firstSeq, 8);
    // Cut to the limit, since readHeader refuses a longer name.
    const size_t name = std::min(header.database.size(), kMaxNameSize);
    DBByteOrder::put(out, name, 2);
    out.append(header.database, 0, name);
    DBByteOrder::put(out, checksum(out.data(), out.size()), 4);
    return out;
}

bool DBJournalFrame::readHeader(const uint8_t* bytes, size_t size, Header& header)
{
    if (size < kFixedSize + 4 || std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
        return false;
    const uint64_t version = DBByteOrder::get(bytes + 8, 4);
    size_t length = kFixedSize + 4;
    size_t name = 0;
    if (version == kVersion) {
        if (size < kFixedSize + 2)
            return false;
        name = static_cast<size_t>(DBByteOrder::get(bytes + kFixedSize, 2));
        length = kFixedSize + 2 + name + 4;
        // The name's length is not yet covered by a verified checksum, so it is bounded before it
        // locates one: 4 bytes of name make length kFixedSize + 10.
        if (name > kMaxNameSize || size < length)
            return false;
    } else if (version != kFirstVersion) {
        return false;
    }
    if (DBByteOrder::get(bytes + length - 4, 4) != checksum(bytes, length - 4))
        return false;
    header.base = DBBaseId::decode(bytes + 12);
    header.firstSeq = DBByteOrder::get(bytes + 12 + DBBaseId::kEncodedSize, 8);
    header.database.assign(reinterpret_cast<const char*>(bytes) + kFixedSize + 2, name);
    header.size = length;
    return true;
}

void DBJournalFrame::frame(const DBJournalRecord& record, std::string& out)
{
    const size_t at = out.size();
    out.append(kFrameHeaderSize, '\0');
    record.encode(out);
    const auto& e = DBScrambleTable::encode();
    // Taken after encode, which may move the string's buffer. With 100 bytes already in `out` and
    // a 30-byte record, the payload starts at 108.
    auto* payload = reinterpret_cast<uint8_t*>(&out[at + kFrameHeaderSize]);
    const size_t length = out.size() - at - kFrameHeaderSize;
    for (size_t i = 0; i < length; ++i)
        payload[i] = e[payload[i]];
    std::string head;
    DBByteOrder::put(head, length, 4);
    DBByteOrder::put(head, checksum(payload, length), 4);
    out.replace(at, kFrameHeaderSize, head);
}

void DBJournalFrame::readFrameHeader(const uint8_t* bytes, uint32_t& length, uint32_t& crc)
{
    length = static_cast<uint32_t>(DBByteOrder::get(bytes, 4));
    crc = static_cast<uint32_t>(DBByteOrder::get(bytes + 4, 4));
}

bool DBJournalFrame::openPayload(uint8_t* payload, size_t length, uint32_t crc)
{
    // Checked before unscrambling, as frame sums the scrambled bytes; on a mismatch the payload
    // stays untouched.
    if (checksum(payload, length) != crc)
        return false;
    const auto& d = DBScrambleTable::decode();
    for (size_t i = 0; i < length; ++i)
        payload[i] = d[payload[i]];
    return true;
}
