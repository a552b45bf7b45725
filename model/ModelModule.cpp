/*
 * Connects the model classes to the engine's module registry: type records first, then one builder
 * for each kind of model file. The mesh and skeleton builders return a finished object or throw
 * the load error, while the text builder has no failure result.
 */
#include "model/ModelModule.h"

#include <memory>
#include <stdexcept>

#include "core/EngineModules.h"
#include "core/QXTextLines.h"
#include "model/QXAnimationSet.h"
#include "model/QXMesh.h"
#include "model/QXMovable.h"
#include "model/QXObj3D.h"
#include "model/QXSkeleton.h"
#include "model/QXSprite3D.h"

void registerModelModule(EngineModules& modules)
{
    if (!modules.enter("model"))
        return;
    modules.addTypes({&QXSprite3D::sType, &QXObj3D::sType, &QXMovable::sType});
    // A damaged file is refused with its reason, which the asset queue puts
    // on its failure line before it calls the url's failure listeners.
    modules.addAssetBuilder(".mesh", [](const EngineModules::Bytes& bytes, const std::string& url) -> QXObject* {
        // Owned here until release, so a refused mesh is freed when the throw leaves the builder;
        // the exception keeps its own copy of the reason.
        std::unique_ptr<QXMesh> mesh(new QXMesh());
        if (!mesh->readHeader(bytes, url, ""))
            throw std::runtime_error(mesh->getLoadError());
        return mesh.release();
    });
    modules.addAssetBuilder(".skeleton", [](const EngineModules::Bytes& bytes, const std::string& url) -> QXObject* {
        std::unique_ptr<QXSkeleton> skeleton(new QXSkeleton());
        if (!skeleton->readHeader(bytes, url, ""))
            throw std::runtime_error(skeleton->getLoadError());
        return skeleton.release();
    });
    modules.setLinesBuilder([](const QXTextLines& lines, const std::string& url) -> QXObject* {
        auto* set = new QXAnimationSet();
        // A refused animation line is only printed by parse; the set is still returned with the
        // rest.
        set->parse(lines, url, "");
        return set;
    });
}
