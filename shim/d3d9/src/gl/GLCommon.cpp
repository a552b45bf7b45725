/*
 * Helpers shared by the OpenGL code: error reporting that stays silent unless QX_GL_DEBUG is set,
 * size arithmetic for texture data, and a binding on a texture unit set aside for transfers.
 */
#include "GLCommon.h"

#include <cstdio>
#include <cstdlib>

namespace d3d9gl {

namespace {

const char* errorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    default:
        return "unknown GL error";
    }
}

void GLAPIENTRY printDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                                  const void*)
{
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION)
        return;
    std::fprintf(stderr, "d3d9: GL %s: %s\n", type == GL_DEBUG_TYPE_ERROR ? "error" : "message", message);
}

}  // namespace

bool debugEnabled()
{
    // Read once and kept, so changing the variable later has no effect.
    static const bool enabled = std::getenv("QX_GL_DEBUG") != nullptr;
    return enabled;
}

void enableDebugOutput()
{
    if (!debugEnabled())
        return;
    glEnable(GL_DEBUG_OUTPUT);
    // Messages then arrive inside the GL call that caused them, on its thread.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(printDebugMessage, nullptr);
}

void checkGLError(const char* where)
{
    if (!debugEnabled())
        return;
    // One call returns one error flag, so the loop drains them all and none is blamed on a later
    // call.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        std::fprintf(stderr, "d3d9: %s after %s\n", errorName(error), where);
}

bool isBlockFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

UINT rowPitch(D3DFORMAT format, UINT width)
{
    if (!isBlockFormat(format))
        return width * 4;
    // Partial blocks count whole: a width of 5 needs 2 blocks, 16 bytes in DXT1 or 32 in the
    // others.
    UINT blocks = (width + 3) / 4;
    if (blocks == 0)
        blocks = 1;
    return blocks * (format == D3DFMT_DXT1 ? 8 : 16);
}

UINT rowCount(D3DFORMAT format, UINT height)
{
    if (!isBlockFormat(format))
        return height;
    UINT rows = (height + 3) / 4;
    return rows == 0 ? 1 : rows;
}

void bindWorkTexture(GLuint texture)
{
    // The work unit stays active afterwards, so code binding for a sampler must select its own
    // unit first.
    glActiveTexture(GL_TEXTURE0 + kWorkTextureUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace d3d9gl
