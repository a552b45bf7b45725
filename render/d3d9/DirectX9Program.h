#pragma once

#include "d3d9/D3DX9.h"
#include "render/QXProgram.h"
#include "render/QXShaderConstants.h"

// The compiled code, constant table and shader of each stage. Deleting
// releases nothing; owners dispose first.
class DirectX9Program : public QXProgram {
public:
    void dispose() override;
    void prepareAlphaTest() override;

    // Looks up every constant id once, after the tables exist, so that the
    // draws set constants by handle instead of by name.
    void resolveConstants();
    // The handle of a constant id in one stage; null when the stage has no
    // such constant or the id is outside the table.
    D3DXHANDLE constantHandle(int pixelStage, int constantId) const
    {
        if (constantId < 0 || constantId >= SHADER_CONSTANT_COUNT)
            return nullptr;
        return mHandles[pixelStage ? 1 : 0][constantId];
    }

    ID3DXBuffer* vertexCode = nullptr;
    ID3DXConstantTable* vertexConstants = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    ID3DXBuffer* pixelCode = nullptr;
    ID3DXConstantTable* pixelConstants = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    // The device that made the shaders; the context outlives its programs.
    IDirect3DDevice9* device = nullptr;

private:
    D3DXHANDLE mHandles[2][SHADER_CONSTANT_COUNT] = {};
};
