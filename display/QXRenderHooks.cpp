/*
 * Fills in the callbacks through which the step loader, the asset queue and the render context
 * reach the GPU manager, texture creation and the stage.
 */
#include "display/QXRenderHooks.h"

#include <string>

#include "display/QXStage.h"
#include "platform/win32/QXAssets.h"
#include "platform/win32/QXStepLoader.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderContext.h"
#include "render/QXTexture.h"
#include "render/QXTextureFactory.h"
#include "render/QXTextureSources.h"

void QXRenderHooks::install()
{
    QXFreeGPUManager::instance();
    // A loader or asset queue that does not exist yet is skipped, and only another install would
    // connect it.
    if (QXStepLoader* loader = QXStepLoader::instance) {
        if (!loader->uploadStep)
            loader->uploadStep = [] { return QXFreeGPUManager::instance()->loadStep(); };
    }
    if (QXAssets* assets = QXAssets::instance) {
        if (!assets->textureFactory)
            assets->textureFactory = [](const QXAssets::Bytes& bytes, const std::string& url) -> QXObject* {
                std::string error;
                QXTexture* texture = createTextureFromFileBytes(bytes.get(), &error);
                // Bytes that give no texture are not kept, and the caller gets null.
                if (texture)
                    QXTextureSources::keep(texture, bytes);
                return texture;
            };
    }
    QXRenderContext::sClearColorTarget = []() -> float* {
        // Looked up at each call, so the result follows the stage and is null while there is none.
        QXStage* stage = QXStage::instance();
        return stage ? stage->clearColor : nullptr;
    };
}
