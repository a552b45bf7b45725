#include "world/QXSceneSave.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "assets/QXAssets.h"
#include "core/QXByteArray.h"
#include "core/QXFileWriter.h"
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

bool fail(const std::string& why)
{
    std::printf("saveSceneFile: %s\n", why.c_str());
    std::fflush(stdout);
    return false;
}

bool ioFail(const std::string& why)
{
    std::printf("IO_ERROR: %s\n", why.c_str());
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

    // A back slash that ends a double-byte character is part of the name.
    const std::string p = Win32Shim_NativePath(path.c_str());
    const std::string& base = QXAssets::ASSETS_URL;
    const std::string oldResUrl = scene->getResUrl();
    const std::string oldMapUrl = scene->getMapUrl();
    scene->setResUrl(!base.empty() && p.compare(0, base.size(), base) == 0 ? p.substr(base.size()) : p);
    // The scene file's own name: a path without a folder is a name already
    // (the folder-less name of it would be empty, and the map ".map").
    const std::string stem = QXUtils::trimPostfix(p);
    std::string mapName = (stem.find('/') == std::string::npos ? stem : QXUtils::getFilename(stem)) + ".map";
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

    // The whole set lands or none of it: the blocks and the map are staged
    // first and the scene file, which names the map, last, and nothing is
    // renamed over the old files until all were written.
    QXFileWriter set;
    // A file the system refused is an IO failure; a block or map that has
    // no bytes to give is the scene's.
    auto undo = [&](const std::string& why, bool io) {
        set.discard();
        scene->setResUrl(oldResUrl);
        scene->setMapUrl(oldMapUrl);
        return io ? ioFail(why) : fail(why);
    };
    const int E = terrain->getExportSize();
    if (E <= 0)
        return undo("the terrain has no block size: " + p, false);
    const std::string folder = QXUtils::trimFilename(p);
    if (!QXTerrainObj::stageBlocks(terrain, folder, set))
        return set.error().empty() ? undo("cannot write the terrain blocks of " + p, false) : undo(set.error(), true);
    QXByteArray bytes;
    const std::string mapPath = QXUtils::trimPostfix(p) + ".map";
    if (!map->writeByteArray(bytes))
        return undo("cannot write the map " + mapPath, false);
    if (!set.stage(mapPath, bytes.data(), bytes.getPosition()))
        return undo(set.error(), true);
    if (!set.stage(p, text) || !set.commit())
        return undo(set.error(), true);
    return true;
}

}  // namespace QXSceneSave
