#include "render/d3d9/DirectX9Program.h"

#include "render/d3d9/DeviceRelease.h"

void DirectX9Program::dispose()
{
    releaseDeviceObject(vertexShader);
    releaseDeviceObject(vertexConstants);
    releaseDeviceObject(vertexCode);
    releaseDeviceObject(pixelShader);
    releaseDeviceObject(pixelConstants);
    releaseDeviceObject(pixelCode);
}
