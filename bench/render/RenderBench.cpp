// 10,000 textured quads per frame, one draw call each, drawn through
// QXContext, queued in it as plain images, and, as the reference, by a plain
// GL loop in its own context on the same window. Both loops draw the same
// frame into the window and present it; each iteration is one frame,
// finished with glFinish so the software rasteriser's deferred work is
// counted. The reference reads its first frame back and counts the pixels
// that differ from the engine's (pixels_differing must be 0 for the figures
// to compare). The same frame on the null device is the engine's own share.
#include <benchmark/benchmark.h>

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/ResidentMemory.h"
#include "core/QXMatrix3D.h"
#include "render/QXBitmapData.h"
#include "render/QXDeclarationCache.h"
#include "render/QXDrawSetup.h"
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

// The window's picture, rows top to bottom, BGRA; empty until a frame has
// been read back.
std::vector<uint32_t>& engineFrame()
{
    static std::vector<uint32_t> frame;
    return frame;
}

// The back buffer read through the device, as a game's screenshot would.
std::vector<uint32_t> readBackBuffer(DirectX9Context* context)
{
    std::vector<uint32_t> frame;
    IDirect3DTexture9* copy = nullptr;
    if (FAILED(context->device->CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr)))
        return frame;
    IDirect3DSurface9* surface = nullptr;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(copy->GetSurfaceLevel(0, &surface)) &&
        SUCCEEDED(context->device->GetRenderTargetData(context->backBuffer, surface)) &&
        SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
        frame.resize(std::size_t(kSize) * kSize);
        for (int y = 0; y < kSize; ++y)
            std::memcpy(&frame[std::size_t(y) * kSize], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                        kSize * 4);
        surface->UnlockRect();
    }
    if (surface)
        surface->Release();
    copy->Release();
    return frame;
}

// Pixels of frame that differ from the engine's first frame in any channel.
double differingPixels(const std::vector<uint32_t>& frame)
{
    const std::vector<uint32_t>& reference = engineFrame();
    if (reference.empty() || frame.size() != reference.size())
        return -1.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < frame.size(); ++i)
        differing += frame[i] != reference[i] ? 1 : 0;
    return static_cast<double>(differing);
}

// The quads of the benchmark on one device.
class QuadFrame {
public:
    explicit QuadFrame(QXContext* context) : mContext(context), mPixels(16, 16)
    {
        for (int i = 0; i < 256; ++i)
            mPixels.getPixels()[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010101);
        mTexture = context->createTexture(16, 16, 0, false, false, &mPixels);
        mVertices = context->createVertexBuffer(4, 5);
        const float quad[20] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1};
        mVertices->upload(quad, 0, 4);
        mIndices = context->createIndexBuffer(6);
        const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
        mIndices->upload(quadIndices, 0, 6);
    }
    ~QuadFrame()
    {
        QXProgramCache::instance()->dispose();
        QXDeclarationCache::instance()->dispose();
        delete mTexture;
        delete mVertices;
        delete mIndices;
    }

    void draw()
    {
        const float colour[4] = {1, 1, 1, 0.8f};
        const float none[4] = {0, 0, 0, 0};
        QXContext* context = mContext;
        context->beginFrame();
        context->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        for (int k = 0; k < kQuads; ++k) {
            float x, y;
            quadOrigin(k, &x, &y);
            fillProjection(x, y, mMatrix.m);
            // What a 2D draw of one image sets.
            setupDraw(700, QXRenderContext::BLEND_NORMAL, QXContext::CULL_NONE, false, false, false, false, false);
            context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(20));
            context->bindVertexBuffer(mVertices, 0);
            context->setProgramMatrix(0, CONST_MVP_MATRIX, &mMatrix, 0);
            context->setProgramVectors(0, CONST_ACOLOR, colour, 1);
            context->setProgramVectors(1, CONST_ADDCOLOR, none, 1);
            context->bindTexture(0, mTexture, false, false);
            context->drawIndexed(mIndices, 0, -1);
        }
        context->endFrame();
    }

private:
    QXContext* mContext;
    QXBitmapData mPixels;
    QXTexture* mTexture;
    QXVertexBuffer* mVertices;
    QXIndexBuffer* mIndices;
    QXMatrix3D mMatrix;
};

void BM_QuadsThroughContext(benchmark::State& state)
{
    OffscreenRenderWindow* stage = new OffscreenRenderWindow(window().getHandle(), kSize, kSize);
    DirectX9Context* context = new DirectX9Context();
    context->createDevice(stage);
    {
        QuadFrame frame(context);
        frame.draw();
        engineFrame() = readBackBuffer(context);
        context->present();
        long draws = 0;
        for (auto _ : state) {
            frame.draw();
            context->present();
            glFinish();
            draws += kQuads;
        }
        state.counters["draw_calls_per_frame"] = kQuads;
        state.counters["draws"] = benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate);
        state.counters["rss_MiB"] = residentMiB();
    }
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
    const auto draw = [&] {
        context->beginFrame();
        context->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        for (int k = 0; k < kQuads; ++k) {
            float x, y;
            quadOrigin(k, &x, &y);
            fillProjection(x, y, matrix.m);
            context->queueImage(texture, QXRenderContext::BLEND_NORMAL, matrix, colour, false, false);
        }
        context->endFrame();
    };
    draw();
    // The queue carries the colour in its vertices, so its pixels may round
    // differently from the per-draw constant's.
    state.counters["pixels_differing"] = differingPixels(readBackBuffer(context));
    context->present();
    long quads = 0;
    for (auto _ : state) {
        draw();
        context->present();
        glFinish();
        quads += kQuads;
    }
    state.counters["quads"] = benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kIsRate);
    state.counters["rss_MiB"] = residentMiB();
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
    {
        QuadFrame frame(&context);
        for (auto _ : state)
            frame.draw();
    }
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

// What a plain GL program draws for the same frame: straight into the
// window, the same quads, colours and filtering, under the engine's
// conventions (an upper-left clip origin with the mirrored clip y, and the
// half-pixel shift of a Direct3D 9-style vertex stage), so that pixels on a
// quad's edge fall the same way and the frames match pixel for pixel. It has
// a GL context of its own on the benchmarks' window.
class PlainQuadFrame {
public:
    PlainQuadFrame()
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        mContext = SDL_GL_CreateContext(window().getWindow());
        makeCurrent();
        SDL_GL_SetSwapInterval(0);
        mProgram = glCreateProgram();
        glAttachShader(mProgram, compile(GL_VERTEX_SHADER,
                                         "#version 330 core\n"
                                         "layout(location = 0) in vec3 p; layout(location = 1) in vec2 t;\n"
                                         "uniform mat4 mvp; uniform vec4 colour; out vec2 uv; out vec4 c;\n"
                                         "void main() { gl_Position = vec4(p, 1.0) * mvp; uv = t; c = colour;\n"
                                         "  gl_Position.y = -gl_Position.y;\n"
                                         "  gl_Position.xy += vec2(1.0 / 256.0, 1.0 / 256.0) * gl_Position.w; }\n"));
        glAttachShader(mProgram,
                       compile(GL_FRAGMENT_SHADER,
                               "#version 330 core\n"
                               "in vec2 uv; in vec4 c; uniform sampler2D image; uniform vec4 add; out vec4 o;\n"
                               "void main() { o = texture(image, uv) * c; o.rgb += add.rgb; }\n"));
        glLinkProgram(mProgram);
        glUseProgram(mProgram);
        mMvp = glGetUniformLocation(mProgram, "mvp");
        mColour = glGetUniformLocation(mProgram, "colour");
        mAdd = glGetUniformLocation(mProgram, "add");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glViewport(0, 0, kSize, kSize);
        std::vector<uint32_t> pixels(256);
        for (int i = 0; i < 256; ++i)
            pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010101);
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glGenVertexArrays(1, &mVertexArray);
        glBindVertexArray(mVertexArray);
        const float quad[20] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1};
        const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
        glGenBuffers(1, &mVertices);
        glBindBuffer(GL_ARRAY_BUFFER, mVertices);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glGenBuffers(1, &mIndices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof quadIndices, quadIndices, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    ~PlainQuadFrame()
    {
        makeCurrent();
        glDeleteBuffers(1, &mVertices);
        glDeleteBuffers(1, &mIndices);
        glDeleteVertexArrays(1, &mVertexArray);
        glDeleteTextures(1, &mTexture);
        glDeleteProgram(mProgram);
        SDL_GL_MakeCurrent(window().getWindow(), nullptr);
        SDL_GL_DeleteContext(mContext);
    }

    void makeCurrent() { SDL_GL_MakeCurrent(window().getWindow(), mContext); }

    // Kept out of line so that a profiler can count a frame of it alone.
    [[gnu::noinline]] void draw()
    {
        float matrix[16];
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int k = 0; k < kQuads; ++k) {
            float x, y;
            quadOrigin(k, &x, &y);
            fillProjection(x, y, matrix);
            glUniformMatrix4fv(mMvp, 1, GL_TRUE, matrix);
            glUniform4f(mColour, 1, 1, 1, 0.8f);
            glUniform4f(mAdd, 0, 0, 0, 0);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
    }

    // The window's picture, rows top to bottom.
    std::vector<uint32_t> readBack()
    {
        std::vector<uint32_t> frame(std::size_t(kSize) * kSize);
        glReadPixels(0, 0, kSize, kSize, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
        // The window's rows run bottom to top.
        for (int top = 0, bottom = kSize - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(frame.begin() + top * kSize, frame.begin() + (top + 1) * kSize,
                             frame.begin() + bottom * kSize);
        return frame;
    }

private:
    SDL_GLContext mContext = nullptr;
    GLuint mProgram = 0;
    GLint mMvp = -1, mColour = -1, mAdd = -1;
    GLuint mTexture = 0, mVertexArray = 0, mVertices = 0, mIndices = 0;
};

void BM_QuadsThroughPlainGL(benchmark::State& state)
{
    PlainQuadFrame plain;
    plain.draw();
    state.counters["pixels_differing"] = differingPixels(plain.readBack());
    SDL_GL_SwapWindow(window().getWindow());
    long draws = 0;
    for (auto _ : state) {
        plain.draw();
        SDL_GL_SwapWindow(window().getWindow());
        glFinish();
        draws += kQuads;
    }
    state.counters["draw_calls_per_frame"] = kQuads;
    state.counters["draws"] = benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate);
    state.counters["rss_MiB"] = residentMiB();
}
BENCHMARK(BM_QuadsThroughPlainGL)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Processor time of this thread or of the whole process (the rasteriser's
// threads included), in seconds.
double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The engine's frames and the plain loop's in turn, a few frames each, in one
// run: the two timings above run one after the other, and a machine whose
// speed drifts over seconds puts that drift into their ratio. Here both sides
// see the same drift. Reports each side's mean frame and their ratio, and
// beside them each side's processor time per frame: of the main thread (what
// issuing the draws costs) and of the whole process (that and rasterising),
// which other work on a shared machine disturbs less than the wall clock,
// and the time spent issuing each side's draws before its frame is finished.
void BM_QuadsEngineAgainstPlainGL(benchmark::State& state)
{
    constexpr int kFramesEach = 4;
    using Clock = std::chrono::steady_clock;
    OffscreenRenderWindow* stage = new OffscreenRenderWindow(window().getHandle(), kSize, kSize);
    DirectX9Context* context = new DirectX9Context();
    context->createDevice(stage);
    {
        QuadFrame engine(context);
        PlainQuadFrame plain;
        double engineSeconds = 0, plainSeconds = 0;
        double engineThread = 0, plainThread = 0, engineProcess = 0, plainProcess = 0;
        double engineSubmit = 0, plainSubmit = 0;
        long frames = 0;
        for (auto _ : state) {
            Clock::time_point start = Clock::now();
            double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            for (int i = 0; i < kFramesEach; ++i) {
                Clock::time_point issued = Clock::now();
                engine.draw();
                Clock::time_point drawn = Clock::now();
                context->present();
                glFinish();
                engineSubmit += std::chrono::duration<double>(drawn - issued).count();
            }
            Clock::time_point middle = Clock::now();
            double thread1 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), process1 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            plain.makeCurrent();
            for (int i = 0; i < kFramesEach; ++i) {
                Clock::time_point issued = Clock::now();
                plain.draw();
                Clock::time_point drawn = Clock::now();
                SDL_GL_SwapWindow(window().getWindow());
                glFinish();
                plainSubmit += std::chrono::duration<double>(drawn - issued).count();
            }
            Clock::time_point end = Clock::now();
            double thread2 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), process2 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            engineSeconds += std::chrono::duration<double>(middle - start).count();
            plainSeconds += std::chrono::duration<double>(end - middle).count();
            engineThread += thread1 - thread0;
            plainThread += thread2 - thread1;
            engineProcess += process1 - process0;
            plainProcess += process2 - process1;
            frames += kFramesEach;
        }
        if (frames > 0) {
            const double perFrame = 1000.0 / static_cast<double>(frames);
            state.counters["engine_ms"] = engineSeconds * perFrame;
            state.counters["plain_ms"] = plainSeconds * perFrame;
            state.counters["ratio"] = plainSeconds > 0 ? engineSeconds / plainSeconds : 0.0;
            state.counters["engine_thread_cpu_ms"] = engineThread * perFrame;
            state.counters["plain_thread_cpu_ms"] = plainThread * perFrame;
            state.counters["engine_cpu_ms"] = engineProcess * perFrame;
            state.counters["plain_cpu_ms"] = plainProcess * perFrame;
            state.counters["engine_submit_ms"] = engineSubmit * perFrame;
            state.counters["plain_submit_ms"] = plainSubmit * perFrame;
            state.counters["cpu_ratio"] = plainProcess > 0 ? engineProcess / plainProcess : 0.0;
        }
        state.counters["rss_MiB"] = residentMiB();
    }
    delete context;
    delete stage;
}
BENCHMARK(BM_QuadsEngineAgainstPlainGL)->Unit(benchmark::kMillisecond)->MinTime(4.0);

}  // namespace

BENCHMARK_MAIN();
