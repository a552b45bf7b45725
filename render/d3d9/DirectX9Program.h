#pragma once

#include "d3d9/D3DX9.h"
#include "render/QXDeclaration.h"
#include "render/QXProgram.h"

class DirectX9Program : public QXProgram {
public:
    void dispose() override;

    ID3DXBuffer* vertexCode = nullptr;
    ID3DXConstantTable* vertexConstants = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    ID3DXBuffer* pixelCode = nullptr;
    ID3DXConstantTable* pixelConstants = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
};

class DirectX9Declaration : public QXDeclaration {
public:
    explicit DirectX9Declaration(IDirect3DVertexDeclaration9* device) : declaration(device) {}
    ~DirectX9Declaration() override;
    void dispose() override;

    IDirect3DVertexDeclaration9* declaration;
};
