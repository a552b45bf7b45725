#pragma once

#include "d3d9/D3DX9.h"
#include "render/QXProgram.h"

// The compiled code, constant table and shader of each stage. Deleting
// releases nothing; owners dispose first.
class DirectX9Program : public QXProgram {
public:
    void dispose() override;
    void prepareAlphaTest() override;

    ID3DXBuffer* vertexCode = nullptr;
    ID3DXConstantTable* vertexConstants = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    ID3DXBuffer* pixelCode = nullptr;
    ID3DXConstantTable* pixelConstants = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    // The device that made the shaders; the context outlives its programs.
    IDirect3DDevice9* device = nullptr;
};
