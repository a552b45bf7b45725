// The server's map readers: map files (full and flags-only) and the client
// grids _convertMap turns into map files. The first byte picks the reader.
// Whatever the bytes, a map that reads has a grid covering its area, writes
// back to bytes that read to the same map, and a converted grid is a
// flags-only map file of one byte per cell. A map that reads also carries a
// scene (of 800-px zones, or of one zone): its zones cover the map, each
// takes an id that the scene gives back when it goes, and an object placed
// and moved on it stays in the zone grid.
//
// The input is also a set of map files (FuzzArchive.h), which the server's
// world loads from disk as it does at start-up: scenes are built on each
// map, a new map of a size the input gives replaces one whose scenes are
// empty, and monsters walk each scene. The zone ids every scene takes come
// back when the world ends, whatever the maps.
#include "FuzzArchive.h"
#include "FuzzCheck.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "server/link/ObjIDManager.h"
#include "server/link/SendPacket.h"
#include "server/world/AOI.h"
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

// The folder the world reads its map files from: in memory where the
// system has such a folder, one per process, emptied at exit.
const std::filesystem::path& mapFolder()
{
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        std::filesystem::path base("/dev/shm");
        if (!std::filesystem::is_directory(base, ec))
            base = std::filesystem::temp_directory_path();
        std::filesystem::path made = base / ("qx-fuzz-server-map-" + std::to_string(getpid()));
        std::filesystem::create_directories(made, ec);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(mapFolder(), ignored);
        });
        return made;
    }();
    return folder;
}

// Whatever the file: a number from its last bytes, for the sizes and
// positions the world is asked for.
uint32_t numberFrom(const std::string& bytes, size_t back)
{
    uint32_t n = 0;
    for (size_t i = 0; i < 4 && i + back < bytes.size(); ++i)
        n = (n << 8) | static_cast<uint8_t>(bytes[bytes.size() - 1 - back - i]);
    return n;
}

// The maps of a server run, read from the archive's files (a url ending in
// ".flags" is a flags-only map), with scenes on them and monsters walking.
void playWorld(const fuzz_assets::Archive& archive, bool rootFlagsOnly)
{
    static DroppingSink sink;
    ObjIDManager ids;
    {
        AOI world(ids, sink, stderr);
        std::vector<int> maps;
        int64_t zones = 0;
        // A few maps reach every path; more only slow the search down.
        for (size_t i = 0; i < archive.order.size() && i < 4; ++i) {
            const std::string& url = archive.order[i];
            const std::string& bytes = *archive.find(url);
            const std::string path = (mapFolder() / ("map" + std::to_string(i))).string();
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                FUZZ_CHECK(out.good());
            }
            const bool flagsOnly =
                i == 0 ? rootFlagsOnly : url.size() > 6 && url.compare(url.size() - 6, 6, ".flags") == 0;
            const int index = world.loadMap(path, flagsOnly);
            if (index < 0)
                continue;
            maps.push_back(index);
            AOIMap& map = *world.map(index);
            checkGrid(map);
            // A scene of zones and a scene of one zone on the first map, one
            // of either kind on the others, as the server makes them.
            const bool both = maps.size() == 1;
            for (bool single : {false, true}) {
                if (!both && single != ((i & 1) != 0))
                    continue;
                const int64_t need = AOIScene::zoneCountFor(map, single);
                const int before = ids.freeCount();
                const int scene = world.addScene(index, (i & 1) != 0, single);
                FUZZ_CHECK((scene >= 0) == (need <= before));
                if (scene >= 0) {
                    zones += need;
                    FUZZ_CHECK(ids.freeCount() == before - need);
                }
            }
        }
        FUZZ_CHECK(ids.freeCount() == ObjIDManager::kCapacity - zones);

        // A new map in place of the first one read: its scenes hold no
        // objects, so they take the new grid.
        if (!maps.empty()) {
            const std::string& bytes = *archive.find(archive.order[0]);
            const int32_t cols = static_cast<int32_t>(numberFrom(bytes, 0) % 1024) - 8;
            const int32_t rows = static_cast<int32_t>(numberFrom(bytes, 4) % 1024) - 8;
            const AOIMap& old = *world.map(maps[0]);
            const int32_t oldWidth = old.width;
            const int index = world.newMap(old.name, cols, rows);
            const AOIMap& now = *world.map(maps[0]);
            if (index < 0) {
                FUZZ_CHECK(now.width == oldWidth);
            } else {
                FUZZ_CHECK(index == maps[0]);
                checkGrid(*world.map(index));
            }
        }

        // A monster walks each scene from corner to corner and leaves.
        for (int s = 0; s < world.sceneCount(); ++s) {
            AOIScene& scene = *world.scene(s);
            const AOIMap& map = scene.map();
            FUZZ_CHECK(static_cast<int64_t>(scene.zoneCols()) * scene.zoneWidth() >= map.width);
            FUZZ_CHECK(static_cast<int64_t>(scene.zoneRows()) * scene.zoneHeight() >= map.height);
            Obj obj;
            obj.reset();
            obj.id = ids.take(&obj);
            obj.type = Obj::MONSTER;
            FUZZ_CHECK(scene.enter(obj, 0, 0));
            FUZZ_CHECK(scene.moveTo(obj, map.width - 1, map.height - 1));
            FUZZ_CHECK(scene.moveTo(obj, map.width / 2, 0));
            FUZZ_CHECK(scene.leave(obj));
            ids.release(obj.id);
        }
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
    const fuzz_assets::Archive archive = fuzz_assets::split(data, size, "maps/fuzz.map");
    // One map alone is what the checks below build a scene on already.
    if (mode != 2 && archive.order.size() > 1)
        playWorld(archive, mode == 1);
    // The first file alone through every reader.
    const std::string& root = *archive.find("maps/fuzz.map");
    data = reinterpret_cast<const uint8_t*>(root.data());
    size = root.size();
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
