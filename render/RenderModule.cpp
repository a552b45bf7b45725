#include "render/RenderModule.h"

#include <stdexcept>
#include <string>

#include "assets/QXStepLoader.h"
#include "core/EngineModules.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXTexture.h"
#include "render/QXTextureFactory.h"
#include "render/QXTextureSources.h"

void registerRenderModule(EngineModules& modules)
{
    if (!modules.enter("render"))
        return;
    auto buildTexture = [](const EngineModules::Bytes& bytes, const std::string& url) -> QXObject* {
        std::string error;
        QXTexture* texture = createTextureFromFileBytes(bytes.get(), &error);
        // The queue's failure line carries why the file was refused.
        if (!texture)
            throw std::runtime_error(error);
        // The texture uploads again from these bytes after a release.
        QXTextureSources::keep(texture, bytes);
        return texture;
    };
    for (const char* extension : {".png", ".jpg", ".atf", ".dds"})
        modules.addAssetBuilder(extension, buildTexture);
    modules.provide(QXUploadService{[] { return QXFreeGPUManager::instance()->loadStep(); }});
}
