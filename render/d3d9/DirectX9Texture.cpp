#include "render/d3d9/DirectX9Texture.h"

#include <cstdio>

#include "assets/Win32Loader.h"
#include "core/QXFileWriter.h"
#include "core/QXUtils.h"
#include "d3d9/D3DX9.h"
#include "render/d3d9/DeviceRelease.h"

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
    // Encoded in memory and written whole, so a picture cut short never
    // replaces a good one.
    ID3DXBuffer* buffer = nullptr;
    if (FAILED(D3DXSaveTextureToFileInMemory(&buffer, fileFormat, deviceTexture, nullptr)) || !buffer) {
        std::printf("IO_ERROR: cannot encode %s\n", path.c_str());
        return;
    }
    // Named as the loader names the file it reads, so the picture loads back
    // under the name it was saved with.
    std::string error;
    if (!QXFileWriter::replace(Win32Loader::localFileName(path), buffer->GetBufferPointer(), buffer->GetBufferSize(),
                               error))
        std::printf("IO_ERROR: %s\n", error.c_str());
    buffer->Release();
}
