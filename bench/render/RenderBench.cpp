// 10,000 textured quads per frame, one draw call each, drawn through
// QXContext, queued in it as plain images, and, as the reference, by a plain
// GL loop in its own context on the same window. Each iteration is one frame, finished with glFinish so the
// software rasteriser's deferred work is counted. The same frame on the null
// device is the engine's own share of that time.
#include <benchmark/benchmark.h>

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "core/QXMatrix3D.h"
#include "render/QXBitmapData.h"
#include "render/QXDeclarationCache.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXIndexBuffer.h"
#include "render/QXProgramCache.h"
#include "render/QXRenderContext.h"
#include "render/QXShaderConstants.h"
#include "render/QXTexture.h"
#include "render/QXVertexBuffer.h"
#include "render/d3d9/DirectX9Context.h"
#include "render/null/NullContext.h"
#include "tests/support/OffscreenRenderWindow.h"
#include "tests/support/OffscreenWindow.h"

namespace {

constexpr int kQuads = 10000;
constexpr int kSize = 256;

// Open until the process ends: closed by a static destructor, it would reach
// the window stand-in after the stand-in's own state is gone.
OffscreenWindow& window()
{
    static OffscreenWindow* shared = new OffscreenWindow();
    if (!shared->getWindow() && !shared->open("bench", kSize, kSize))
        std::fprintf(stderr, "no window: %s\n", shared->getError().c_str());
    return *shared;
}

// Quad k's place: a 16 x 16 quad on a grid that wraps over the target.
void quadOrigin(int k, float* x, float* y)
{
    *x = static_cast<float>((k * 17) % (kSize - 16));
    *y = static_cast<float>((k * 7) % (kSize - 16));
}

void fillProjection(float x, float y, float out[16])
{
    // Unit quad scaled to 16 pixels, moved to (x, y), mapped to clip space
    // with y down; row vectors.
    const float sx = 16.0f * 2.0f / kSize, sy = -16.0f * 2.0f / kSize;
    const float values[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, x * 2.0f / kSize - 1.0f, 1.0f - y * 2.0f / kSize,
                              0,  1};
    for (int i = 0; i < 16; ++i)
        out[i] = values[i];
}

// The frames of the benchmark on the device; finish() ends each frame.
void drawQuadFrames(benchmark::State& state, QXContext* context, const std::function<void()>& finish)
{
    QXBitmapData pixels(16, 16);
    for (int i = 0; i < 256; ++i)
        pixels.getPixels()[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010101);
    QXTexture* texture = context->createTexture(16, 16, 0, false, false, &pixels);
    QXVertexBuffer* vertices = context->createVertexBuffer(4, 5);
    const float quad[20] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1};
    vertices->upload(quad, 0, 4);
    QXIndexBuffer* indices = context->createIndexBuffer(6);
    const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    indices->upload(quadIndices, 0, 6);
    const float colour[4] = {1, 1, 1, 0.8f};
    const float none[4] = {0, 0, 0, 0};
    QXMatrix3D matrix;
    long draws = 0;
    for (auto _ : state) {
        context->beginFrame();
        context->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        for (int k = 0; k < kQuads; ++k) {
            float x, y;
            quadOrigin(k, &x, &y);
            fillProjection(x, y, matrix.m);
            // What a 2D draw sets per quad.
            context->setBlendMode(QXContext::BLEND_SRC_ALPHA, QXContext::BLEND_INV_SRC_ALPHA);
            context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(20));
            context->bindVertexBuffer(vertices, 0);
            context->setProgram(QXProgramCache::instance()->getProgram(700));
            context->setProgramMatrix(0, CONST_MVP_MATRIX, &matrix, 0);
            context->setProgramVectors(0, CONST_ACOLOR, colour, 1);
            context->setProgramVectors(1, CONST_ADDCOLOR, none, 1);
            context->bindTexture(0, texture, false, false);
            context->drawIndexed(indices, 0, -1);
            ++draws;
        }
        context->endFrame();
        finish();
    }
    state.counters["draw_calls_per_frame"] = kQuads;
    state.counters["draws"] = benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate);
    QXProgramCache::instance()->dispose();
    QXDeclarationCache::instance()->dispose();
    delete texture;
    delete vertices;
    delete indices;
}

void BM_QuadsThroughContext(benchmark::State& state)
{
    OffscreenRenderWindow* stage = new OffscreenRenderWindow(window().getHandle(), kSize, kSize);
    DirectX9Context* context = new DirectX9Context();
    context->createDevice(stage);
    drawQuadFrames(state, context, [] { glFinish(); });
    delete context;
    delete stage;
}
BENCHMARK(BM_QuadsThroughContext)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same quads queued in the context as the 2D path queues plain images of
// one texture: placed on the CPU, drawn a full queue at a time.
void BM_QuadsQueuedInContext(benchmark::State& state)
{
    OffscreenRenderWindow* stage = new OffscreenRenderWindow(window().getHandle(), kSize, kSize);
    DirectX9Context* context = new DirectX9Context();
    context->createDevice(stage);
    QXBitmapData pixels(16, 16);
    for (int i = 0; i < 256; ++i)
        pixels.getPixels()[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010101);
    QXTexture* texture = context->createTexture(16, 16, 0, false, false, &pixels);
    const float colour[4] = {1, 1, 1, 0.8f};
    QXMatrix3D matrix;
    long quads = 0;
    for (auto _ : state) {
        context->beginFrame();
        context->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        for (int k = 0; k < kQuads; ++k) {
            float x, y;
            quadOrigin(k, &x, &y);
            fillProjection(x, y, matrix.m);
            context->queueImage(texture, QXRenderContext::BLEND_NORMAL, matrix, colour, false, false);
            ++quads;
        }
        context->endFrame();
        glFinish();
    }
    state.counters["quads"] = benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kIsRate);
    QXFreeGPUManager::instance()->dispose();
    QXDeclarationCache::instance()->dispose();
    delete texture;
    delete context;
    delete stage;
}
BENCHMARK(BM_QuadsQueuedInContext)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same frames with nothing drawn: what the engine's side costs.
void BM_QuadsThroughNullDevice(benchmark::State& state)
{
    NullContext context(kSize, kSize);
    drawQuadFrames(state, &context, [] {});
    state.counters["draws_counted"] = static_cast<double>(context.stats().draws);
}
BENCHMARK(BM_QuadsThroughNullDevice)->Unit(benchmark::kMillisecond)->MinTime(2.0);

GLuint compile(GLenum type, const char* text)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

void BM_QuadsThroughPlainGL(benchmark::State& state)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext gl = SDL_GL_CreateContext(window().getWindow());
    SDL_GL_MakeCurrent(window().getWindow(), gl);
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER,
                                    "#version 330 core\n"
                                    "layout(location = 0) in vec3 p; layout(location = 1) in vec2 t;\n"
                                    "uniform mat4 mvp; uniform vec4 colour; out vec2 uv; out vec4 c;\n"
                                    "void main() { gl_Position = vec4(p, 1.0) * mvp; uv = t; c = colour; }\n"));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER,
                                    "#version 330 core\n"
                                    "in vec2 uv; in vec4 c; uniform sampler2D image; uniform vec4 add; out vec4 o;\n"
                                    "void main() { o = texture(image, uv) * c; o.rgb += add.rgb; }\n"));
    glLinkProgram(program);
    glUseProgram(program);
    GLint mvp = glGetUniformLocation(program, "mvp");
    GLint colourLocation = glGetUniformLocation(program, "colour");
    GLint addLocation = glGetUniformLocation(program, "add");
    GLuint framebuffer, target, depth, texture, vao, vbo, ibo;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glViewport(0, 0, kSize, kSize);
    std::vector<uint32_t> pixels(256);
    for (int i = 0; i < 256; ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010101);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    const float quad[20] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1};
    const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof quadIndices, quadIndices, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    float matrix[16];
    long draws = 0;
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        for (int k = 0; k < kQuads; ++k) {
            float x, y;
            quadOrigin(k, &x, &y);
            fillProjection(x, y, matrix);
            glUniformMatrix4fv(mvp, 1, GL_TRUE, matrix);
            glUniform4f(colourLocation, 1, 1, 1, 0.8f);
            glUniform4f(addLocation, 0, 0, 0, 0);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            ++draws;
        }
        glFinish();
    }
    state.counters["draw_calls_per_frame"] = kQuads;
    state.counters["draws"] = benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate);
    SDL_GL_MakeCurrent(window().getWindow(), nullptr);
    SDL_GL_DeleteContext(gl);
}
BENCHMARK(BM_QuadsThroughPlainGL)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
