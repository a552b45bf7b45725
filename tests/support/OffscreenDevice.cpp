/*
 * Opens the hidden window, builds the Direct3D 9 context over the caller's stage, and takes them
 * down in reverse. openWindow comes first, since the stage is made on its handle.
 */
#include "tests/support/OffscreenDevice.h"

#include "render/QXDeclarationCache.h"
#include "render/QXProgramCache.h"
#include "render/QXRenderError.h"
#include "render/d3d9/DirectX9Context.h"

OffscreenDevice::OffscreenDevice() = default;

OffscreenDevice::~OffscreenDevice()
{
    // Harmless after an explicit close(): both steps return early when nothing is open.
    close();
}

bool OffscreenDevice::openWindow(const char* title, int width, int height)
{
    if (mWindow.open(title, width, height))
        return true;
    mError = mWindow.getError();
    return false;
}

bool OffscreenDevice::createDevice(QXRenderWindow* stage)
{
    mContext = std::make_unique<DirectX9Context>();
    try {
        mContext->createDevice(stage);
    } catch (const QXRenderError& error) {
        mError = error.what();
        // Leaves getContext() null, so a later closeDevice() skips the caches.
        mContext.reset();
        return false;
    }
    return true;
}

void OffscreenDevice::closeDevice()
{
    if (!mContext)
        return;
    QXProgramCache::instance()->dispose();
    QXDeclarationCache::instance()->dispose();
    mContext.reset();
}

void OffscreenDevice::close()
{
    closeDevice();
    mWindow.close();
}
