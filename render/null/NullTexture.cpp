/*
 * Drops the surface on destruction and answers file writes with a message.
 */
#include "render/null/NullTexture.h"

#include <cstdio>

NullTexture::~NullTexture()
{
    releaseGPU();
}

void NullTexture::writeToFile(const std::string& path)
{
    std::fprintf(stderr, "null device: texture not written to %s\n", path.c_str());
}
