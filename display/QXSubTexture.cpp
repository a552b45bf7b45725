/*
 * Passes GPU, dispose and file calls on to the owned texture; without one they do nothing, and the
 * two that return a bool answer false.
 */
#include "display/QXSubTexture.h"

QXSubTexture::~QXSubTexture()
{
    delete wrapped;
}

void QXSubTexture::releaseGPU()
{
    if (wrapped)
        wrapped->releaseGPU();
}

bool QXSubTexture::hasGPU()
{
    return wrapped && wrapped->hasGPU();
}

bool QXSubTexture::uploadGPU()
{
    return wrapped && wrapped->uploadGPU();
}

void QXSubTexture::dispose()
{
    leaveGPUManager();
    if (wrapped)
        wrapped->dispose();
}

void QXSubTexture::writeToFile(const std::string& path)
{
    if (wrapped)
        wrapped->writeToFile(path);
}
