/*
 * Manages a program's shaders, code and constant tables: it releases them, caches the constant
 * handles and links the alpha-test pair ahead of drawing.
 */
#include "render/d3d9/DirectX9Program.h"

#include "d3d9/D3D9Shim.h"
#include "render/d3d9/DeviceRelease.h"

void DirectX9Program::dispose()
{
    releaseDeviceObject(vertexShader);
    releaseDeviceObject(vertexConstants);
    releaseDeviceObject(vertexCode);
    releaseDeviceObject(pixelShader);
    releaseDeviceObject(pixelConstants);
    releaseDeviceObject(pixelCode);
    // The handles came from the tables just released and must not be used after them.
    for (auto& stage : mHandles)
        for (D3DXHANDLE& handle : stage)
            handle = nullptr;
}

void DirectX9Program::resolveConstants()
{
    // Vertex first, pixel second: the order in which constantHandle indexes mHandles.
    ID3DXConstantTable* tables[2] = {vertexConstants, pixelConstants};
    for (int stage = 0; stage < 2; ++stage)
        for (int id = 0; id < SHADER_CONSTANT_COUNT; ++id)
            mHandles[stage][id] =
                tables[stage] ? tables[stage]->GetConstantByName(nullptr, shaderConstantName(id)) : nullptr;
}

void DirectX9Program::prepareAlphaTest()
{
    // A pair that does not link is said once, here or at its first draw.
    if (device && vertexShader && pixelShader)
        D3D9Shim_LinkAlphaTestProgram(device, vertexShader, pixelShader);
}
