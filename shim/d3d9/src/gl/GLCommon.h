// Shared by the OpenGL implementation of the Direct3D 9-shaped layer only.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "d3d9/D3D9.h"

#include <atomic>

namespace d3d9gl {

// COM-style counting for the objects this layer hands out.
template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override
    {
        ULONG left = --mRefs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ULONG mRefs = 1;
};

// Prints a driver error with the enum's name when QX_GL_DEBUG is set; a no-op
// otherwise so release frames pay nothing.
void checkGLError(const char* where);
bool debugEnabled();
// With QX_GL_DEBUG set, the driver's own messages (KHR_debug) go to stderr.
void enableDebugOutput();

bool isBlockFormat(D3DFORMAT format);
// Bytes of one row of level data (a row of 4x4 blocks for DXT formats).
UINT rowPitch(D3DFORMAT format, UINT width);
// Rows of level data (block rows for DXT formats).
UINT rowCount(D3DFORMAT format, UINT height);

// Texture uploads and read-backs bind on a unit no sampler uses, so they never
// disturb what the samplers have bound.
constexpr int kWorkTextureUnit = 16;
void bindWorkTexture(GLuint texture);

}  // namespace d3d9gl
