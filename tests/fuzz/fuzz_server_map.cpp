// The server's map readers: map files (full and flags-only) and the client
// grids _convertMap turns into map files. The first byte picks the reader.
// Whatever the bytes, a map that reads has a grid covering its area, writes
// back to bytes that read to the same map, and a converted grid is a
// flags-only map file of one byte per cell.
#include "FuzzCheck.h"

#include <string>
#include <vector>

#include "server/world/AOIMap.h"
#include "server/world/MapConverter.h"
#include "server/world/MapFile.h"

namespace {

void checkGrid(const AOIMap& map)
{
    FUZZ_CHECK(map.tileWidth > 0 && map.tileHeight > 0);
    FUZZ_CHECK(map.cells.size() == static_cast<size_t>(map.cols) * static_cast<size_t>(map.rows));
    FUZZ_CHECK(static_cast<int64_t>(map.cols) * map.tileWidth >= map.width);
    FUZZ_CHECK(static_cast<int64_t>(map.rows) * map.tileHeight >= map.height);
}

void checkRoundTrip(const AOIMap& map)
{
    const std::vector<uint8_t> written = MapFile::write(map);
    AOIMap again;
    std::string why;
    FUZZ_CHECK(MapFile::read(written.data(), written.size(), map.flagsOnly, again, &why));
    FUZZ_CHECK(MapFile::write(again) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kFuzzMaxInput)
        return 0;
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    std::string why;
    if (mode == 2) {
        const std::vector<uint8_t> source(data, data + size);
        std::vector<uint8_t> out;
        if (!MapConverter::convert(source, out, &why)) {
            FUZZ_CHECK(out.empty());
            return 0;
        }
        AOIMap map;
        FUZZ_CHECK(MapFile::read(out.data(), out.size(), true, map, &why));
        FUZZ_CHECK(out.size() == MapFile::kHeaderSize + map.cells.size());
        checkGrid(map);
        return 0;
    }
    AOIMap map;
    if (!MapFile::read(data, size, mode == 1, map, &why))
        return 0;
    checkGrid(map);
    checkRoundTrip(map);
    return 0;
}
