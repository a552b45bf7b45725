/*
 * Wraps a vertex declaration made elsewhere, taking over the caller's reference without adding
 * one.
 */
#pragma once

#include "d3d9/D3D9.h"
#include "render/QXDeclaration.h"

class DirectX9Declaration : public QXDeclaration {
public:
    explicit DirectX9Declaration(IDirect3DVertexDeclaration9* device) : declaration(device) {}
    ~DirectX9Declaration() override;
    void dispose() override;

    IDirect3DVertexDeclaration9* declaration;
};
