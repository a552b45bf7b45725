#include "server/world/AOI.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "server/world/MapFile.h"

namespace {

// Larger than any map within the grid bounds can be.
constexpr std::streamoff kMaxMapFile = MapFile::kHeaderSize + AOIMap::kMaxCells * 11;

}  // namespace

AOI::AOI(ObjIDManager& ids, PacketSink& sink, FILE* err) : mIds(ids), mSink(sink), mErr(err) {}

AOI::~AOI()
{
    // Scenes first: they point at their maps.
    mScenes.clear();
    mMaps.clear();
}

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
    const auto known = mMapIndexByName.find(path);
    if (known != mMapIndexByName.end())
        return known->second;
    if (path.size() > kMaxPath) {
        std::fprintf(mErr, "Open %s fail: %s\n", path.c_str(), std::strerror(ENAMETOOLONG));
        return -1;
    }
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        std::fprintf(mErr, "Open %s fail: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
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
    if (!MapFile::read(bytes.data(), static_cast<size_t>(file.gcount()), flagsOnly, *map, &why)) {
        std::fprintf(mErr, "Map %s refused: %s\n", path.c_str(), why.c_str());
        return -1;
    }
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
    if (cols > AOIMap::kMaxDimension / AOIMap::kNewTileWidth || rows > AOIMap::kMaxDimension / AOIMap::kNewTileHeight)
        return -1;
    const int32_t width = cols * AOIMap::kNewTileWidth;
    const int32_t height = rows * AOIMap::kNewTileHeight;
    if (!AOIMap::validSize(width, height, AOIMap::kNewTileWidth, AOIMap::kNewTileHeight))
        return -1;
    int index = -1;
    const auto known = mMapIndexByName.find(name);
    if (known == mMapIndexByName.end()) {
        mMaps.push_back(std::make_unique<AOIMap>());
        mMaps.back()->name = name;
        index = static_cast<int>(mMaps.size()) - 1;
        mMapIndexByName[name] = index;
    } else {
        index = known->second;
        for (const auto& scene : mScenes)
            if (&scene->map() == mMaps[static_cast<size_t>(index)].get() && !scene->objects().empty())
                return -1;
    }
    AOIMap& map = *mMaps[static_cast<size_t>(index)];
    const int32_t oldCols = map.cols;
    const int32_t oldRows = map.rows;
    map.resize(width, height, AOIMap::kNewTileWidth, AOIMap::kNewTileHeight);
    map.headerWord1 = map.headerWord2 = 0;
    map.headerShort1 = map.headerShort2 = 0;
    if (map.cols != oldCols || map.rows != oldRows)
        for (const auto& scene : mScenes)
            if (&scene->map() == &map)
                scene->rebuild();
    return index;
}

bool AOI::saveMap(int index, const std::string& path)
{
    const AOIMap* m = map(index);
    if (!m)
        return false;
    if (path.size() > kMaxPath) {
        std::fprintf(mErr, "Open %s fail: %s\n", path.c_str(), std::strerror(ENAMETOOLONG));
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(mErr, "Open %s fail: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const std::vector<uint8_t> bytes = MapFile::write(*m);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

int AOI::addScene(int mapIndex, bool silent, bool singleZone)
{
    AOIMap* m = map(mapIndex);
    if (!m)
        return -1;
    const int index = static_cast<int>(mScenes.size());
    mScenes.push_back(std::make_unique<AOIScene>(*m, mIds, mSink, index, silent, singleZone));
    return index;
}
