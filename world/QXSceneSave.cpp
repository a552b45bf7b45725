#include "world/QXSceneSave.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "assets/QXAssets.h"
#include "core/QXByteArray.h"
#include "core/QXUtils.h"
#include "core/QXXMLTree.h"
#include "platform/win32/QXPlatform.h"
#include "win32/Io.h"
#include "world/QXFlower.h"
#include "world/QXMap.h"
#include "world/QXScene.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainObj.h"
#include "world/QXWater.h"

namespace {

bool writeFile(const std::string& path, const uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(Win32Shim_NativePath(path.c_str()).c_str(), "wb");
    if (!file)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

bool fail(const std::string& why)
{
    std::printf("saveSceneFile: %s\n", why.c_str());
    std::fflush(stdout);
    return false;
}

}  // namespace

namespace QXSceneSave {

void updateTextureList(QXTerrain* terrain)
{
    if (!terrain)
        return;
    std::vector<std::string>& list = terrain->mTextures;
    list.clear();
    auto use = [&list](const std::string& name) {
        if (std::find(list.begin(), list.end(), name) == list.end())
            list.push_back(name);
    };
    for (QXTerrainChunk* chunk : terrain->mChunks)
        if (chunk)
            for (const std::string& name : chunk->mTextureFiles)
                use(name);
    for (QXWater* water : terrain->mWaters)
        if (water)
            use(water->getTextureUrl());
    for (QXFlower* flower : terrain->mFlowers)
        if (flower)
            use(flower->getTextureUrl());
}

bool saveSceneFile(const std::string& path, QXScene* scene)
{
    if (!scene)
        return fail("no scene");
    QXTerrain* terrain = scene->getTerrain();
    QXMap* map = scene->getMap();
    // Both are checked before anything is written, so that a scene that
    // cannot be saved whole leaves no partial set of files.
    if (!terrain || !map)
        return fail(std::string("the scene has no ") + (terrain ? "map" : "terrain") + " to write: " + path);

    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    const std::string& base = QXAssets::ASSETS_URL;
    const std::string oldResUrl = scene->getResUrl();
    const std::string oldMapUrl = scene->getMapUrl();
    scene->setResUrl(!base.empty() && p.compare(0, base.size(), base) == 0 ? p.substr(base.size()) : p);
    std::string mapName = QXUtils::getFilename(QXUtils::trimPostfix(p)) + ".map";
    if (QXPlatform* platform = QXPlatform::instance) {
        if (const char* converted = platform->convert(mapName.c_str(), false))
            mapName = converted;
    }
    scene->setMapUrl(mapName);

    updateTextureList(terrain);
    QXXMLTree document;
    document.init("scene");
    document.set("version", "1.0");
    scene->saveXML(&document);
    const std::string text = document.saveText();
    if (!writeFile(p, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        scene->setResUrl(oldResUrl);
        scene->setMapUrl(oldMapUrl);
        return fail("cannot write " + p);
    }

    // From here a file that cannot be written is reported and skipped: the
    // others are still written, and the answer is false at the end.
    bool complete = true;
    QXByteArray bytes;
    const std::string mapPath = QXUtils::trimPostfix(p) + ".map";
    if (!map->writeByteArray(bytes) || !writeFile(mapPath, bytes.data(), bytes.getPosition()))
        complete = fail("cannot write " + mapPath);

    const int E = terrain->getExportSize();
    if (E <= 0)
        return fail("the terrain has no block size: " + p);
    const int blockRows = (terrain->getRow() + E - 1) / E;
    const int blockCols = (terrain->getCol() + E - 1) / E;
    const std::string folder = QXUtils::trimFilename(p);
    QXByteArray block;
    for (int i = 0; i < blockRows; ++i) {
        for (int j = 0; j < blockCols; ++j) {
            QXTerrainObj writer;
            writer.setBlock(i, j, terrain);
            const std::string blockPath = folder + std::to_string(i) + "_" + std::to_string(j) + ".terrain";
            if (!writer.writeByteArray(block) || !writeFile(blockPath, block.data(), block.getPosition()))
                complete = fail("cannot write " + blockPath);
        }
    }
    return complete;
}

}  // namespace QXSceneSave
