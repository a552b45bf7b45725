/*
 * Reads and writes the map format; both functions must keep the same field order. In the full form
 * a cell's flags tell which values follow, so records differ in length and can only be read in
 * sequence. The header sizes are checked and the grid is made before cells are read.
 */
#include "server/world/MapFile.h"

#include "server/world/AOIMap.h"
#include "server/world/ByteReader.h"
#include "server/world/ByteWriter.h"

bool MapFile::read(const uint8_t* data, size_t size, bool flagsOnly, AOIMap& map, std::string* why)
{
    if (size < kHeaderSize) {
        *why = "short header";
        return false;
    }
    ByteReader in(data, size);
    const int32_t width = in.i32();
    const int32_t height = in.i32();
    map.headerWord1 = in.i32();
    map.headerWord2 = in.i32();
    map.headerShort1 = in.i16();
    map.headerShort2 = in.i16();
    const int16_t tileWidth = in.i16();
    const int16_t tileHeight = in.i16();
    *why = AOIMap::sizeProblem(width, height, tileWidth, tileHeight);
    if (!why->empty() || !map.resize(width, height, tileWidth, tileHeight))
        return false;
    map.flagsOnly = flagsOnly;
    for (MapCell& cell : map.cells) {
        // A record cut off by the end gets zeros for its missing values; the cells after it stay
        // as resize made them.
        if (in.shortRead())
            break;
        cell.flags = in.u8();
        // In this form no values follow even when the HAS_ bits are set, and reading them would
        // swallow the flags of later cells.
        if (flagsOnly)
            continue;
        // Flags 0x11, blocked with a picture, make a record of 5 bytes: the flags and two 16-bit
        // values.
        if (cell.flags & MapCell::HAS_PICTURE) {
            cell.pictureA = in.i16();
            cell.pictureB = in.i16();
        }
        if (cell.flags & MapCell::HAS_PICTURE_LAYER)
            cell.pictureC = in.u8();
        if (cell.flags & MapCell::HAS_OCCLUSION) {
            cell.occlusionA = in.i16();
            cell.occlusionB = in.i16();
        }
        if (cell.flags & MapCell::HAS_OCCLUSION_LAYER)
            cell.occlusionC = in.u8();
    }
    return true;
}

// The bytes do not record which form they are in, so read must be given the same flagsOnly.
std::vector<uint8_t> MapFile::write(const AOIMap& map)
{
    std::vector<uint8_t> bytes;
    // 11 is the longest record: 1 flags byte, then 4 + 1 for the picture and 4 + 1 for the
    // occlusion values.
    bytes.reserve(kHeaderSize + map.cells.size() * (map.flagsOnly ? 1 : 11));
    ByteWriter out(bytes);
    out.i32(map.width);
    out.i32(map.height);
    out.i32(map.headerWord1);
    out.i32(map.headerWord2);
    out.i16(map.headerShort1);
    out.i16(map.headerShort2);
    out.i16(map.tileWidth);
    out.i16(map.tileHeight);
    for (const MapCell& cell : map.cells) {
        out.u8(cell.flags);
        if (map.flagsOnly)
            continue;
        if (cell.flags & MapCell::HAS_PICTURE) {
            out.i16(cell.pictureA);
            out.i16(cell.pictureB);
        }
        if (cell.flags & MapCell::HAS_PICTURE_LAYER)
            out.u8(cell.pictureC);
        if (cell.flags & MapCell::HAS_OCCLUSION) {
            out.i16(cell.occlusionA);
            out.i16(cell.occlusionB);
        }
        if (cell.flags & MapCell::HAS_OCCLUSION_LAYER)
            out.u8(cell.occlusionC);
    }
    return bytes;
}
