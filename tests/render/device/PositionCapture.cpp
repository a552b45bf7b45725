/*
 * Stands in front of three GL entry points and forwards each call to the next definition that
 * dlsym finds. Linking sets gl_Position as the program's feedback varying, so a later draw can be
 * recorded. An unarmed indexed draw passes straight through, while an armed one runs inside
 * captureDraw, which reads the positions back into a single static Capture and disarms it. The
 * order is therefore link, arm, draw, then read the results, which stay until the next arm.
 */
#include "PositionCapture.h"

#include <dlfcn.h>

#include <cmath>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

struct Capture {
    bool armed = false;
    GLuint primitives = 0;
    std::vector<float> positions;
};

Capture& capture()
{
    static Capture state;
    return state;
}

void captureDraw(GLsizei count, void (*draw)())
{
    Capture& state = capture();
    // Feedback stores a triangle list unindexed, four floats per index, so a quad of 6 indices
    // needs 24 floats and its two shared corners are stored twice.
    state.positions.assign(static_cast<size_t>(count) * 4, 0.0f);
    GLuint buffer = 0, query = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLsizeiptr>(state.positions.size() * sizeof(float)), nullptr,
                 GL_STREAM_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    glGenQueries(1, &query);
    glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
    glBeginTransformFeedback(GL_TRIANGLES);
    draw();
    glEndTransformFeedback();
    glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    // Asking for GL_QUERY_RESULT waits until the count is ready, so the draw has finished its
    // feedback by then.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &state.primitives);
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<GLsizeiptr>(state.positions.size() * sizeof(float)),
                       state.positions.data());
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    glDeleteQueries(1, &query);
    glDeleteBuffers(1, &buffer);
    state.armed = false;
}

// captureDraw takes a plain function pointer, which a lambda with captures cannot become. The
// arguments of the draw travel through this static record instead.
struct PendingDraw {
    GLenum mode;
    GLsizei count;
    GLenum type;
    const void* indices;
    GLint baseVertex;
};

PendingDraw& pending()
{
    static PendingDraw draw;
    return draw;
}

}  // namespace

namespace PositionCapture {

void arm()
{
    Capture& state = capture();
    state.armed = true;
    // The last result is dropped here, so zero primitives and no positions mean that no draw has
    // been captured since.
    state.primitives = 0;
    state.positions.clear();
}

void disarm()
{
    capture().armed = false;
}

bool armed()
{
    return capture().armed;
}

unsigned primitives()
{
    return capture().primitives;
}

const std::vector<float>& positions()
{
    return capture().positions;
}

int nonFinite()
{
    int count = 0;
    for (float value : capture().positions)
        count += std::isfinite(value) ? 0 : 1;
    return count;
}

}  // namespace PositionCapture

// The device is linked into the binary, so its calls land here first.
extern "C" void glLinkProgram(GLuint program)
{
    using Function = void (*)(GLuint);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glLinkProgram"));
    const GLchar* varyings[1] = {"gl_Position"};
    // GL applies the varyings at the next link only, so they must be set before the call is
    // forwarded.
    glTransformFeedbackVaryings(program, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    next(program);
}

extern "C" void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    using Function = void (*)(GLenum, GLsizei, GLenum, const void*);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glDrawElements"));
    if (!capture().armed) {
        next(mode, count, type, indices);
        return;
    }
    pending() = {mode, count, type, indices, 0};
    captureDraw(count, [] {
        const PendingDraw& d = pending();
        next(d.mode, d.count, d.type, d.indices);
    });
}

extern "C" void glDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex)
{
    using Function = void (*)(GLenum, GLsizei, GLenum, const void*, GLint);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glDrawElementsBaseVertex"));
    if (!capture().armed) {
        next(mode, count, type, indices, baseVertex);
        return;
    }
    pending() = {mode, count, type, indices, baseVertex};
    captureDraw(count, [] {
        const PendingDraw& d = pending();
        next(d.mode, d.count, d.type, d.indices, d.baseVertex);
    });
}
