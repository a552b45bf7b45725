// The timing every side shares, so that the three are measured alike.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>

#include "bench/skinned/SkinnedSides.h"

namespace skinned {

void timeFrames(int warm, int frames, const std::function<void()>& frame, SideResult* result)
{
    for (int i = 0; i < warm; ++i)
        frame();
    // Every timed frame is counted: a frame that drew less would show.
    GLuint primitivesQuery = 0;
    glGenQueries(1, &primitivesQuery);
    glBeginQuery(GL_PRIMITIVES_GENERATED, primitivesQuery);
    const double cpuStart = processCpuMs();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame();
    const auto end = std::chrono::steady_clock::now();
    result->cpuMsPerFrame = (processCpuMs() - cpuStart) / frames;
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    glGetQueryObjectuiv(primitivesQuery, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &primitivesQuery);
    result->trianglesPerFrame = static_cast<double>(primitives) / frames;
    result->msPerFrame = std::chrono::duration<double, std::milli>(end - start).count() / frames;
    result->residentMiB = residentMiB();
}

}  // namespace skinned
