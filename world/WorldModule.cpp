#include "world/WorldModule.h"

#include <memory>
#include <stdexcept>

#include "core/EngineModules.h"
#include "display/QXShapeDrawInfo.h"
#include "model/ModelModule.h"
#include "platform/win32/QXPlatformServices.h"
#include "world/QXMap.h"
#include "world/QXMapExport.h"
#include "world/QXMapQueue.h"
#include "world/QXMapUnit.h"
#include "world/QXOctree.h"
#include "world/QXShapeDescriber.h"
#include "world/QXShapeFixed.h"
#include "world/QXShapeFixed3D.h"
#include "world/QXShapeImage.h"

void registerWorldModule(EngineModules& modules)
{
    if (!modules.enter("world"))
        return;
    registerModelModule(modules);
    modules.addTypes({&QXShape::sType, &QXShape3D::sType, &QXShapeFixed::sType, &QXShapeFixed3D::sType,
                      &QXShapeImage::sType, &QXOctree::sType, &QXMap::sType, &QXMapQueue::sType, &QXMapUnit::sType});
    QXShapeDrawInfo::describer = &QXShapeDescriber::describe;
    // A damaged map file is refused with its reason; the asset queue puts it
    // on its failure line.
    modules.addAssetBuilder(".map", [](const EngineModules::Bytes& bytes, const std::string& url) -> QXObject* {
        std::unique_ptr<QXMap> map(QXMap::createObj());
        if (!map || !bytes || !map->init(*bytes, url))
            throw std::runtime_error("not a map file, or a damaged one");
        return map.release();
    });
    modules.provide(QXMapService{[](int columns, int rows) { return QXMapExport::createMap(columns, rows); },
                                 [](const char* mapPath, QXMap* map, const char* minimapPath) {
                                     QXMapExport::saveMap(mapPath, map, minimapPath);
                                 }});
}
