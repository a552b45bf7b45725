#include "render/d3d9/DirectX9Texture.h"

#include "render/d3d9/DeviceRelease.h"

#include "core/QXUtils.h"
#include "d3d9/D3DX9.h"

DirectX9Texture::~DirectX9Texture()
{
    releaseGPU();
}

void DirectX9Texture::releaseGPU()
{
    releaseDeviceObject(topSurface);
    releaseDeviceObject(depthStencil);
    releaseDeviceObject(deviceTexture);
}

void DirectX9Texture::writeToFile(const std::string& path)
{
    if (!deviceTexture)
        return;
    D3DXIMAGE_FILEFORMAT fileFormat = QXUtils::getPostfix(path) == ".jpg" ? D3DXIFF_JPG : D3DXIFF_PNG;
    D3DXSaveTextureToFileA(path.c_str(), fileFormat, deviceTexture, nullptr);
}
