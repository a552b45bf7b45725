#include "world/WorldModule.h"

#include <memory>
#include <stdexcept>

#include "assets/QXAssets.h"
#include "character/CharacterModule.h"
#include "core/EngineModules.h"
#include "display/QXShapeDrawInfo.h"
#include "model/ModelModule.h"
#include "platform/win32/QXPlatformServices.h"
#include "world/QXFlower.h"
#include "world/QXLamp.h"
#include "world/QXMap.h"
#include "world/QXMapExport.h"
#include "world/QXMapQueue.h"
#include "world/QXMapUnit.h"
#include "world/QXMeshExport.h"
#include "world/QXOctree.h"
#include "world/QXScene.h"
#include "world/QXSceneObj.h"
#include "world/QXSceneSave.h"
#include "world/QXShapeDescriber.h"
#include "world/QXShapeFixed.h"
#include "world/QXShapeFixed3D.h"
#include "world/QXShapeImage.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainObj.h"
#include "world/QXWater.h"

void registerWorldModule(EngineModules& modules)
{
    if (!modules.enter("world"))
        return;
    registerModelModule(modules);
    // The weather's effects and skybox come from the character pools.
    registerCharacterModule(modules);
    modules.addTypes({&QXShape::sType, &QXShape3D::sType, &QXShapeFixed::sType, &QXShapeFixed3D::sType,
                      &QXShapeImage::sType, &QXOctree::sType, &QXMap::sType, &QXMapQueue::sType, &QXMapUnit::sType,
                      &QXTerrain::sType, &QXTerrainChunk::sType, &QXTerrainObj::sType, &QXWater::sType,
                      &QXFlower::sType, &QXLamp::sType, &QXSceneObj::sType});
    modules.addTypes({&QXScene::sType});
    QXShapeDrawInfo::describer = &QXShapeDescriber::describe;
    // A damaged map file is refused with its reason; the asset queue puts it
    // on its failure line.
    modules.addAssetBuilder(".map", [](const EngineModules::Bytes& bytes, const std::string& url) -> QXObject* {
        std::unique_ptr<QXMap> map(QXMap::createObj());
        if (!map || !bytes || !map->init(*bytes, url))
            throw std::runtime_error("not a map file, or a damaged one");
        return map.release();
    });
    // A block file is refused with its reason when its header or name is
    // damaged, or when a terrain waiting for it finds records that do not
    // fit it. A header of another kind or an older format is no damage: the
    // block is kept in the table without a word, and never read.
    modules.addAssetBuilder(".terrain", [](const EngineModules::Bytes& bytes, const std::string& url) -> QXObject* {
        std::unique_ptr<QXTerrainObj> block(QXTerrainObj::createObj());
        const bool read = block && block->init(bytes, url);
        if (!read && block && block->isForeignHeader())
            return block.release();
        if (!read)
            throw std::runtime_error("not a terrain block file, or a damaged one");
        if (QXTerrain* terrain = QXTerrain::findWaiting(url)) {
            if (!block->checkRecords(*terrain))
                throw std::runtime_error("terrain block records do not fit the terrain");
        }
        return block.release();
    });
    modules.provide(QXTerrainCacheService{[] { return QXTerrain::cachedUrls(); }});
    modules.provide(QXSceneService{
        [](const char* path, QXScene* scene) { return QXSceneSave::saveSceneFile(path ? path : "", scene); }});
    modules.provide(QXMapService{[](int columns, int rows) { return QXMapExport::createMap(columns, rows); },
                                 [](const char* mapPath, QXMap* map, const char* minimapPath) {
                                     QXMapExport::saveMap(mapPath, map, minimapPath);
                                 }});
    modules.provide(
        QXMeshExportService{[](const char* path, QXMesh* mesh) { return QXMeshExport::saveMeshTxt(path, mesh); }});
}
