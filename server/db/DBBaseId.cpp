/*
 * Identifies a file by its length and zlib CRC-32, and stores that as 13 bytes: one for presence,
 * eight for size, four for checksum. The offsets in decode must match the order in encode.
 */
#include "server/db/DBBaseId.h"

#include "server/db/DBByteOrder.h"

#include <zlib.h>

DBBaseId DBBaseId::of(const uint8_t* bytes, size_t size)
{
    DBBaseId id;
    id.present = true;
    id.size = size;
    uLong crc = crc32_z(0L, Z_NULL, 0);
    id.crc = static_cast<uint32_t>(crc32_z(crc, bytes, size));
    return id;
}

void DBBaseId::encode(std::string& out) const
{
    DBByteOrder::put(out, present ? 1 : 0, 1);
    DBByteOrder::put(out, size, 8);
    DBByteOrder::put(out, crc, 4);
}

DBBaseId DBBaseId::decode(const uint8_t* bytes)
{
    DBBaseId id;
    id.present = bytes[0] != 0;
    id.size = DBByteOrder::get(bytes + 1, 8);
    id.crc = static_cast<uint32_t>(DBByteOrder::get(bytes + 9, 4));
    return id;
}
