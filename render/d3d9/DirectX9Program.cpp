#include "render/d3d9/DirectX9Program.h"

namespace {
template <class T>
void releaseAndNull(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}
}

void DirectX9Program::dispose()
{
    releaseAndNull(vertexShader);
    releaseAndNull(vertexConstants);
    releaseAndNull(vertexCode);
    releaseAndNull(pixelShader);
    releaseAndNull(pixelConstants);
    releaseAndNull(pixelCode);
}

DirectX9Declaration::~DirectX9Declaration()
{
    dispose();
}

void DirectX9Declaration::dispose()
{
    releaseAndNull(declaration);
}
