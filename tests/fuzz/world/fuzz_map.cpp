// Map files: any bytes either make a map or are refused, never read past
// their end; a map that was read has the tile pictures to cover it, writes
// back to the same bytes it used and reads back to the same grid; a path
// search on it stays inside the grid.
#include "FuzzCheck.h"

#include <cstdint>
#include <cstring>
#include <tuple>

#include "core/QXByteArray.h"
#include "core/QXPointVector.h"
#include "world/QXMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QXByteArray bytes;
    if (!bytes.init(static_cast<uint32_t>(size)))
        return 0;
    if (size > 0)
        std::memcpy(bytes.data(), data, size);
    QXMap map;
    if (!map.init(bytes, "fuzz/case_1.map")) {
        FUZZ_CHECK(map.getAStar() == nullptr);
        return 0;
    }
    QXAStar* grid = map.getAStar();
    FUZZ_CHECK(grid != nullptr);
    // The tile pictures cover the map: ceil(side / tile) columns and rows,
    // to within single precision.
    for (const auto& [side, tile, count] : {std::tuple{map.getMapWidth(), map.getTileWidth(), map.getTileCol()},
                                            std::tuple{map.getMapHeight(), map.getTileHeight(), map.getTileRow()}}) {
        const double wanted = tile == 0 ? 0.0 : static_cast<double>(side) / tile;
        FUZZ_CHECK(count >= wanted * (1 - 1e-6) && count <= wanted * (1 + 1e-6) + 1);
    }
    FUZZ_CHECK(static_cast<std::size_t>(grid->tileXNum) * static_cast<std::size_t>(grid->tileYNum) ==
               grid->tiles.size());
    QXByteArray out;
    FUZZ_CHECK(map.writeByteArray(out));
    // The records the reader used come back byte for byte.
    FUZZ_CHECK(out.getPosition() <= size);
    FUZZ_CHECK(std::memcmp(out.data(), data, out.getPosition()) == 0);
    QXMap back;
    out.setLength(out.getPosition());
    FUZZ_CHECK(back.init(out, "again.map"));
    FUZZ_CHECK(back.getAStar()->tiles.size() == grid->tiles.size());
    if (!grid->tiles.empty() && grid->tiles.size() <= 4096) {
        const float w = static_cast<float>(grid->tileSizeX) * static_cast<float>(grid->tileXNum);
        const float h = static_cast<float>(grid->tileSizeY) * static_cast<float>(grid->tileYNum);
        QXPointVector path;
        if (grid->findPath(0, 0, w - 1, h - 1, 3, size % 2 == 0, QXFunction(), &path)) {
            for (const QXPoint& p : path.items())
                FUZZ_CHECK(p.x >= 0 && p.y >= 0 && p.x <= w && p.y <= h);
        }
    }
    return 0;
}
