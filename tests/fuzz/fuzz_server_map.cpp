// The server's map readers: map files (full and flags-only) and the client
// grids _convertMap turns into map files. The first byte picks the reader.
// Whatever the bytes, a map that reads has a grid covering its area, writes
// back to bytes that read to the same map, and a converted grid is a
// flags-only map file of one byte per cell. A map that reads also carries a
// scene (of 800-px zones, or of one zone): its zones cover the map, each
// takes an id that the scene gives back when it goes, and an object placed
// and moved on it stays in the zone grid.
#include "FuzzCheck.h"

#include <string>
#include <vector>

#include "server/link/ObjIDManager.h"
#include "server/link/SendPacket.h"
#include "server/world/AOIMap.h"
#include "server/world/AOIScene.h"
#include "server/world/MapConverter.h"
#include "server/world/MapFile.h"
#include "server/world/PacketSink.h"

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

// Notices are built into one entry and dropped.
class DroppingSink : public PacketSink {
public:
    SendPacket* sendSlot() override { return &mSlot; }
    void queueSend() override {}

private:
    SendPacket mSlot;
};

void checkScene(AOIMap& map, bool singleZone)
{
    static DroppingSink sink;
    ObjIDManager ids;
    const int64_t zones = AOIScene::zoneCountFor(map, singleZone);
    FUZZ_CHECK(zones >= 1 && zones <= AOIMap::kMaxZones);
    {
        AOIScene scene(map, ids, sink, 0, false, singleZone);
        FUZZ_CHECK(static_cast<int64_t>(scene.zoneCols()) * scene.zoneRows() == zones);
        FUZZ_CHECK(static_cast<int64_t>(scene.zoneCols()) * scene.zoneWidth() >= map.width);
        FUZZ_CHECK(static_cast<int64_t>(scene.zoneRows()) * scene.zoneHeight() >= map.height);
        FUZZ_CHECK(ids.freeCount() == ObjIDManager::kCapacity - zones);
        // Sentinels hold ids but are no objects.
        FUZZ_CHECK(ids.lookup(0) == nullptr);

        Obj obj;
        obj.reset();
        obj.id = ids.take(&obj);
        obj.type = Obj::MONSTER;
        obj.attr[7] = 1;
        FUZZ_CHECK(scene.enter(obj, map.width - 1, map.height - 1));
        FUZZ_CHECK(scene.moveTo(obj, 0, 0));
        FUZZ_CHECK(!scene.moveTo(obj, map.width, 0) || scene.zoneWidth() * scene.zoneCols() > map.width);
        FUZZ_CHECK(scene.canStandAt(obj.positionX, obj.positionY, obj, AOIScene::MAP_ONLY) ==
                   (map.cellAt(obj.positionX, obj.positionY) &&
                    !(map.cellAt(obj.positionX, obj.positionY)->flags & MapCell::BLOCKED)));
        FUZZ_CHECK(scene.leave(obj));
        ids.release(obj.id);
    }
    FUZZ_CHECK(ids.freeCount() == ObjIDManager::kCapacity);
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
    checkScene(map, size % 2 == 1);
    return 0;
}
