/*
 * Releases the wrapped vertex declaration through dispose, which the destructor also runs.
 */
#include "render/d3d9/DirectX9Declaration.h"

#include "render/d3d9/DeviceRelease.h"

DirectX9Declaration::~DirectX9Declaration()
{
    dispose();
}

void DirectX9Declaration::dispose()
{
    releaseDeviceObject(declaration);
}
