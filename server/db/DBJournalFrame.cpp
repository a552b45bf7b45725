#include "server/db/DBJournalFrame.h"

#include "server/db/DBByteOrder.h"
#include "server/db/DBJournalRecord.h"
#include "server/db/DBScrambleTable.h"

#include <zlib.h>

#include <cstring>

namespace {

const char kMagic[8] = {'Q', 'X', 'D', 'B', 'J', 'R', 'N', 'L'};
constexpr uint32_t kVersion = 1;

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
    DBByteOrder::put(out, checksum(out.data(), out.size()), 4);
    return out;
}

bool DBJournalFrame::readHeader(const uint8_t* bytes, size_t size, Header& header)
{
    if (size < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
        return false;
    if (DBByteOrder::get(bytes + 8, 4) != kVersion)
        return false;
    if (DBByteOrder::get(bytes + kHeaderSize - 4, 4) != checksum(bytes, kHeaderSize - 4))
        return false;
    header.base = DBBaseId::decode(bytes + 12);
    header.firstSeq = DBByteOrder::get(bytes + 12 + DBBaseId::kEncodedSize, 8);
    return true;
}

void DBJournalFrame::frame(const DBJournalRecord& record, std::string& out)
{
    const size_t at = out.size();
    out.append(kFrameHeaderSize, '\0');
    record.encode(out);
    const auto& e = DBScrambleTable::encode();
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
    if (checksum(payload, length) != crc)
        return false;
    const auto& d = DBScrambleTable::decode();
    for (size_t i = 0; i < length; ++i)
        payload[i] = d[payload[i]];
    return true;
}
