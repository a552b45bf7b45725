#include "render/QXTexture.h"

#include "render/QXRenderError.h"

#include <cstdio>

#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXTextureSources.h"

QXTexture::QXTexture(int textureWidth, int textureHeight, int textureFormat)
    : width(textureWidth), height(textureHeight), format(textureFormat)
{
}

QXTexture::~QXTexture()
{
    leaveGPUManager();
    // A later texture at this address must not find these bytes kept, nor
    // this texture's copy.
    QXTextureSources::forget(this);
    if (copy.slot >= 0 && QXContext::instance)
        QXContext::instance->forgetCopy(this);
    if (QXContext::instance)
        QXContext::instance->forgetTarget(this);
}

void QXTexture::leaveGPUManager()
{
    QXFreeGPUManager::forget(this);
}

void QXTexture::dispose()
{
    releaseGPU();
    leaveGPUManager();
}

bool QXTexture::uploadGPU()
{
    if (hasGPU())
        return true;
    QXContext* context = QXContext::instance;
    if (!context || mUploadFailed || (!sourceBytes && !sourcePixels))
        return false;
    try {
        if (sourceBytes)
            context->uploadTextureFromBytes(this, sourceBytes, format);
        else
            context->uploadTexture(this, sourcePixels, format);
    } catch (const QXRenderError& error) {
        // A failure must not end the game from inside a draw: the texture
        // stays blank and the draw goes on without it. Bytes that do not
        // decode never will, so they are not decoded again every frame; a
        // device that refused for the moment is asked again by the next
        // draw.
        if (error.cause() == QXRenderError::Cause::Source)
            mUploadFailed = true;
        if (!mFailureSaid)
            std::fprintf(stderr, "texture upload failed: %s\n", error.what());
        mFailureSaid = true;
        releaseGPU();
    }
    if (hasGPU())
        mFailureSaid = false;
    return hasGPU();
}
