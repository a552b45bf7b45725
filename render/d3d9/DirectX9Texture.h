#pragma once

#include "d3d9/D3D9.h"
#include "render/QXTexture.h"

// A texture over Direct3D 9: the device texture, its level 0 and, for render
// targets, a depth-stencil surface of the same size.
class DirectX9Texture : public QXTexture {
public:
    DirectX9Texture(int width, int height, int format) : QXTexture(width, height, format) {}
    ~DirectX9Texture() override;

    void releaseGPU() override;
    bool hasGPU() override { return deviceTexture != nullptr; }
    void writeToFile(const std::string& path) override;
    QXTexture* getBaseTexture() override { return this; }

    // Made as a render target even when uploaded with pixels (a picture put
    // back after its device object was released).
    bool renderTarget = false;
    IDirect3DTexture9* deviceTexture = nullptr;
    IDirect3DSurface9* depthStencil = nullptr;
    IDirect3DSurface9* topSurface = nullptr;
};
