/*
 * Keeps a run's maps and scenes in two append-only lists and hands out their places as indices. A
 * map is read from a file or made by size, and a scene is built on a map already in the list. Each
 * way in checks first, allocates next and records last, so a refusal returns -1 and leaves lists
 * and totals as they were. mHeldBytes is the running total that admits compares with the session
 * limit, and it is raised only once the new map or scene is in place.
 */
#include "server/world/AOI.h"

#include "core/QXFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "server/link/ObjIDManager.h"
#include "server/world/GridAllocFailure.h"
#include "server/world/MapFile.h"
#include "server/world/MapFileName.h"

namespace {

// Larger than any map within the grid bounds can be.
constexpr std::streamoff kMaxMapFile = MapFile::kHeaderSize + AOIMap::kMaxCells * 11;

}  // namespace

// The references and the stream are kept as given, so they must outlive this object; the ids and
// the sink are passed on to each scene.
AOI::AOI(ObjIDManager& ids, PacketSink& sink, FILE* err, int64_t sessionBytes)
    : mIds(ids), mSink(sink), mErr(err), mSessionBytes(sessionBytes)
{
}

AOI::~AOI()
{
    // Scenes first: they point at their maps.
    mScenes.clear();
    mMaps.clear();
}

// The pointer stays good while the list grows, because the list holds owning pointers and no map
// is removed. A failed load's -1 gives null here.
AOIMap* AOI::map(int index) const
{
    return index >= 0 && index < static_cast<int>(mMaps.size()) ? mMaps[static_cast<size_t>(index)].get() : nullptr;
}

AOIScene* AOI::scene(int index) const
{
    return index >= 0 && index < static_cast<int>(mScenes.size()) ? mScenes[static_cast<size_t>(index)].get() : nullptr;
}

int AOI::loadMap(const std::string& path, bool flagsOnly)
{
    // A known name wins before the path is checked or a file opened. A map made by newMap under
    // this name is returned too, and flagsOnly has no effect on a map that is already held.
    const auto known = mMapIndexByName.find(path);
    if (known != mMapIndexByName.end())
        return known->second;
    if (!acceptsPath(path, mErr))
        return -1;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        std::fprintf(mErr, "Open %s fail: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    // The file was opened at its end, so the position is its size. A failed query gives -1, which
    // must be caught before the size becomes an unsigned buffer length.
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxMapFile) {
        std::fprintf(mErr, "Open %s fail: %s\n", path.c_str(), std::strerror(EFBIG));
        return -1;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), size);
    auto map = std::make_unique<AOIMap>();
    std::string why;
    try {
        // The count really read is passed, not the size asked for, so a file that came up short is
        // parsed by its true length.
        if (!MapFile::read(bytes.data(), static_cast<size_t>(file.gcount()), flagsOnly, *map, &why)) {
            std::fprintf(mErr, "Map %s refused: %s\n", path.c_str(), why.c_str());
            return -1;
        }
    } catch (const GridAllocFailure& e) {
        reportNoMemory(e.size());
        return -1;
    }
    // The columns, rows and preset objects are known only after parsing, so the charge comes this
    // late. If it is refused, the local pointer frees the map.
    const int64_t held = mapBytes(static_cast<int64_t>(map->cols) * map->rows, map->presetObjects.size());
    if (!admits("Map " + path, held))
        return -1;
    mHeldBytes += held;
    map->name = path;
    mMaps.push_back(std::move(map));
    const int index = static_cast<int>(mMaps.size()) - 1;
    mMapIndexByName[path] = index;
    return index;
}

int AOI::newMap(const std::string& name, int32_t cols, int32_t rows)
{
    if (cols <= 0 || rows <= 0 || name.size() > kMaxPath)
        return -1;
    // Dividing the limit keeps the products below from overflowing. 16777216 / 48 is 349525, so
    // 349525 columns give 16777200 px and one more is refused here.
    if (cols > AOIMap::kMaxDimension / AOIMap::kNewTileWidth || rows > AOIMap::kMaxDimension / AOIMap::kNewTileHeight)
        return -1;
    const int32_t width = cols * AOIMap::kNewTileWidth;
    const int32_t height = rows * AOIMap::kNewTileHeight;
    if (!AOIMap::validSize(width, height, AOIMap::kNewTileWidth, AOIMap::kNewTileHeight))
        return -1;
    const auto known = mMapIndexByName.find(name);
    AOIMap* existing = known == mMapIndexByName.end() ? nullptr : mMaps[static_cast<size_t>(known->second)].get();
    std::vector<AOIScene*> scenes;
    int64_t newZones = 0;
    for (const auto& scene : mScenes) {
        // For a new name existing is null, which no scene's map can match, so the list of scenes
        // stays empty.
        if (&scene->map() != existing)
            continue;
        // Objects are linked into the old zones and hold cell numbers of the old grid, both of
        // which a re-grid replaces, so a single object in one of the scenes refuses the call.
        if (!scene->objects().empty())
            return -1;
        scenes.push_back(scene.get());
    }
    // The scenes keep their zone size, so a one-zone scene of a small map
    // asks for a zone per few cells of the new one: the zones and grids a
    // re-grid would make are bounded before anything is made.
    AOIMap shaped;
    // Only the sizes are set here, which is all the counting below reads; the cells are allocated
    // after every limit has passed.
    shaped.width = width;
    shaped.height = height;
    shaped.cols = cols;
    shaped.rows = rows;
    int64_t newCells = 0;
    for (AOIScene* scene : scenes) {
        const int64_t zones = scene->regridZoneCount(shaped);
        // A one-zone scene of a 1 x 1 cell map has a zone of 48 x 32 px. Made again at 512 x 512
        // cells, it would need 512 * 512 = 262144 zones, far over 32768.
        if (zones > AOIMap::kMaxZones) {
            std::fprintf(mErr, "Map %s refused: scene %d would need %lld zones of %d x %d px, more than %lld\n",
                         name.c_str(), scene->index(), static_cast<long long>(zones), scene->zoneWidth(),
                         scene->zoneHeight(), static_cast<long long>(AOIMap::kMaxZones));
            return -1;
        }
        newZones += zones;
        newCells += scene->regridCellCount(shaped);
    }
    if (newZones > kMaxRegridZones) {
        std::fprintf(mErr, "Map %s refused: its scenes would need %lld new zones, more than %lld\n", name.c_str(),
                     static_cast<long long>(newZones), static_cast<long long>(kMaxRegridZones));
        return -1;
    }
    if (newCells > kMaxRegridCells) {
        std::fprintf(mErr, "Map %s refused: its scenes would need %lld new occupancy cells, more than %lld\n",
                     name.c_str(), static_cast<long long>(newCells), static_cast<long long>(kMaxRegridCells));
        return -1;
    }
    // This is the net change: the new map less the old one, plus each scene's difference. Preset
    // objects survive the remake, so they are counted on both sides and cancel out. The result is
    // negative when the map shrinks.
    int64_t more = mapBytes(static_cast<int64_t>(cols) * rows, existing ? existing->presetObjects.size() : 0);
    if (existing)
        more -= mapBytes(static_cast<int64_t>(existing->cols) * existing->rows, existing->presetObjects.size());
    for (AOIScene* scene : scenes)
        more += scene->regridBytes(shaped) - scene->bytes();
    if (!admits("Map " + name, more))
        return -1;
    // Everything new is made before anything changes, so a map or grid that
    // cannot be allocated leaves the maps and scenes as they were.
    std::vector<AOIScene::Regrid> grids;
    try {
        shaped.resize(width, height, AOIMap::kNewTileWidth, AOIMap::kNewTileHeight);
        // The old zones live on until adopt, so ids for all the new ones must be free at this
        // moment; those held by the old zones cannot be counted on.
        if (newZones > mIds.freeCount()) {
            std::fprintf(mErr, "Map %s refused: its scenes need %lld zone ids, %d are left\n", name.c_str(),
                         static_cast<long long>(newZones), mIds.freeCount());
            return -1;
        }
        grids.reserve(scenes.size());
        for (AOIScene* scene : scenes)
            grids.push_back(scene->regridFor(shaped));
    } catch (const GridAllocFailure& e) {
        reportNoMemory(e.size());
        return -1;
    }
    int index = -1;
    if (existing) {
        index = known->second;
    } else {
        mMaps.push_back(std::make_unique<AOIMap>());
        mMaps.back()->name = name;
        index = static_cast<int>(mMaps.size()) - 1;
        mMapIndexByName[name] = index;
    }
    // The map object is filled in place rather than replaced, because its scenes hold references
    // to it.
    AOIMap& map = *mMaps[static_cast<size_t>(index)];
    map.width = shaped.width;
    map.height = shaped.height;
    map.tileWidth = shaped.tileWidth;
    map.tileHeight = shaped.tileHeight;
    map.cols = shaped.cols;
    map.rows = shaped.rows;
    map.cells.swap(shaped.cells);
    map.headerWord1 = map.headerWord2 = 0;
    map.headerShort1 = map.headerShort2 = 0;
    // grids was filled in the order of scenes, so equal places belong together.
    for (size_t i = 0; i < scenes.size(); ++i)
        scenes[i]->adopt(std::move(grids[i]));
    mHeldBytes += more;
    return index;
}

// The saved path does not become a name of the map: unless that path is already known, a later
// loadMap of it reads the file as a separate map.
bool AOI::saveMap(int index, const std::string& path)
{
    const AOIMap* m = map(index);
    if (!m)
        return false;
    if (!acceptsPath(path, mErr))
        return false;
    const std::vector<uint8_t> bytes = MapFile::write(*m);
    std::string error;
    if (!QXFileWriter::replace(path, bytes.data(), bytes.size(), error)) {
        std::fprintf(mErr, "Write %s fail: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

int AOI::addScene(int mapIndex, bool silent, bool singleZone)
{
    AOIMap* m = map(mapIndex);
    if (!m)
        return -1;
    // Ids and bytes are both checked before the scene is built, since its constructor allocates
    // the grids and takes the ids.
    const int64_t zones = AOIScene::zoneCountFor(*m, singleZone);
    if (zones > mIds.freeCount()) {
        std::fprintf(mErr, "Scene on map %s refused: its %lld zones need ids, %d are left\n", m->name.c_str(),
                     static_cast<long long>(zones), mIds.freeCount());
        return -1;
    }
    const int64_t bytes = AOIScene::bytesFor(static_cast<int64_t>(m->cols) * m->rows, zones);
    if (!admits("Scene on map " + m->name, bytes))
        return -1;
    const int index = static_cast<int>(mScenes.size());
    // If the constructor throws, nothing has been added to the list, so the index is not used up
    // and no bytes are charged.
    try {
        mScenes.push_back(std::make_unique<AOIScene>(*m, mIds, mSink, index, silent, singleZone));
    } catch (const GridAllocFailure& e) {
        reportNoMemory(e.size());
        return -1;
    }
    mHeldBytes += bytes;
    return index;
}

// Shared by loading and saving. The length is tested first: 127 bytes pass and 128 are refused.
bool AOI::acceptsPath(const std::string& path, FILE* err)
{
    if (path.size() > kMaxPath) {
        std::fprintf(err, "Open %s fail: %s\n", path.c_str(), std::strerror(ENAMETOOLONG));
        return false;
    }
    const std::string why = MapFileName::problem(path);
    if (!why.empty()) {
        std::fprintf(err, "Open %s fail: %s\n", path.c_str(), why.c_str());
        return false;
    }
    return true;
}

int64_t AOI::mapBytes(int64_t cells, size_t presetObjects)
{
    return cells * static_cast<int64_t>(sizeof(MapCell)) +
           static_cast<int64_t>(presetObjects * sizeof(AOIMap::PresetObject));
}

// Only asks; the caller adds the bytes after its work has succeeded. A change of zero or less
// passes whatever the total is, so a map can always be made smaller.
bool AOI::admits(const std::string& what, int64_t more) const
{
    if (more <= 0 || mHeldBytes + more <= mSessionBytes)
        return true;
    std::fprintf(mErr, "%s refused: the server's maps and scenes would hold %lld bytes, more than %lld\n", what.c_str(),
                 static_cast<long long>(mHeldBytes + more), static_cast<long long>(mSessionBytes));
    return false;
}

void AOI::reportNoMemory(int64_t size) const
{
    std::fprintf(mErr, "new fail, size:%lld\n", static_cast<long long>(size));
}
