/*
 * Finds the record size of a client grid from its length, marks each cell of an AOIMap blocked or
 * open, and lets MapFile::write make the bytes.
 */
#include "server/world/MapConverter.h"

#include "server/world/AOIMap.h"
#include "server/world/ByteReader.h"
#include "server/world/MapFile.h"

bool MapConverter::convert(const std::vector<uint8_t>& source, std::vector<uint8_t>& out, std::string* why)
{
    out.clear();
    if (source.size() < kSourceHeaderSize) {
        *why = "short header";
        return false;
    }
    ByteReader header(source.data(), source.size());
    const int32_t cols = header.i16();
    const int32_t rows = header.i16();
    // The divisions by cellCount below rely on both counts being positive.
    if (cols <= 0 || rows <= 0) {
        *why = "no cells";
        return false;
    }
    const size_t cellCount = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    const size_t body = source.size() - kSourceHeaderSize;
    // The quotient ignores trailing bytes: 145 body bytes for 10 cells give 14, the long record.
    // Any other quotient is tried as short records.
    const size_t record = body / cellCount == kLongRecord ? kLongRecord : kShortRecord;
    if (body / cellCount < record) {
        *why = "short cell data";
        return false;
    }
    AOIMap map;
    if (!map.resize(cols * AOIMap::kNewTileWidth, rows * AOIMap::kNewTileHeight, AOIMap::kNewTileWidth,
                    AOIMap::kNewTileHeight)) {
        *why = "bad map size";
        return false;
    }
    map.flagsOnly = true;
    for (int32_t col = 0; col < cols; ++col) {
        for (int32_t row = 0; row < rows; ++row) {
            // The source runs down each column: with 3 rows, column 2, row 1 is record 7.
            const size_t at = kSourceHeaderSize + (static_cast<size_t>(col) * rows + row) * record;
            ByteReader cell(source.data() + at, record);
            const int16_t first = cell.i16();
            // Read only to step over the second value.
            cell.i16();
            const int16_t third = cell.i16();
            map.cellOf(col, row)->flags = first < 0 || third < 0 ? MapCell::BLOCKED : 0;
        }
    }
    out = MapFile::write(map);
    return true;
}
