// Compile and link time of the shader library's programs on the device: every
// id once per iteration (the cost of warming the whole library at load), per
// id the least, median and most time of the compile and link and of the first
// draw after it (the worst stall a first use can cause), a lit scene's first
// frame with its programs compiled in the frame against warmed at load, and,
// as the reference, the 2D image program every frame already needs. Each
// program draws one small quad and is finished with glFinish: llvmpipe builds
// its machine code for a program at its first draw, not at link.
// Run with MESA_SHADER_CACHE_DISABLE=true for cold figures; without it Mesa's
// on-disk cache serves the second and later runs.
#include <benchmark/benchmark.h>

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "render/QXDeclarationCache.h"
#include "render/QXIndexBuffer.h"
#include "render/QXProgramCache.h"
#include "render/QXProgramWarmup.h"
#include "render/QXVertexBuffer.h"
#include "render/d3d9/DirectX9Context.h"
#include "tests/support/OffscreenRenderWindow.h"
#include "tests/support/OffscreenWindow.h"

namespace {

constexpr int kSize = 64;

OffscreenWindow& window()
{
    static OffscreenWindow* shared = new OffscreenWindow();
    if (!shared->getWindow() && !shared->open("bench", kSize, kSize))
        std::fprintf(stderr, "no window: %s\n", shared->getError().c_str());
    return *shared;
}

// One device for the whole run, as the engine has.
DirectX9Context* device()
{
    static DirectX9Context* context = [] {
        auto* stage = new OffscreenRenderWindow(window().getHandle(), kSize, kSize);
        auto* made = new DirectX9Context();
        made->createDevice(stage);
        return made;
    }();
    return context;
}

double residentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::vector<int> libraryIds()
{
    std::vector<int> ids;
    fillProgramSources(sProgramSources);
    for (const auto& entry : sProgramSources)
        ids.push_back(entry.first);
    return ids;
}

// One quad of the image layout; streams a program reads beyond it take the
// GL's constant attribute values, which is enough to make it draw.
struct Quad {
    QXVertexBuffer* vertices = nullptr;
    QXIndexBuffer* indices = nullptr;
};

Quad& quad()
{
    static Quad made = [] {
        Quad q;
        q.vertices = device()->createVertexBuffer(4, 5);
        const float corners[20] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1};
        q.vertices->upload(corners, 0, 4);
        q.indices = device()->createIndexBuffer(6);
        const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
        q.indices->upload(order, 0, 6);
        return q;
    }();
    return made;
}

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void drawQuadWith(QXProgram* program)
{
    DirectX9Context* context = device();
    context->beginFrame();
    context->setProgram(program);
    context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(20));
    context->bindVertexBuffer(quad().vertices, 0);
    context->drawIndexed(quad().indices, 0, -1);
    context->endFrame();
    glFinish();
}

double compileMilliseconds(int id)
{
    auto start = Clock::now();
    drawQuadWith(QXProgramCache::instance()->getProgram(id));
    return since(start);
}

struct Spread {
    double least = 0.0, median = 0.0, most = 0.0, total = 0.0;
    int mostId = 0;
};

Spread spreadOf(std::vector<std::pair<double, int>> times)
{
    Spread spread;
    if (times.empty())
        return spread;
    std::sort(times.begin(), times.end());
    spread.least = times.front().first;
    spread.median = times[times.size() / 2].first;
    spread.most = times.back().first;
    spread.mostId = times.back().second;
    for (const auto& entry : times)
        spread.total += entry.first;
    return spread;
}

// Per id: the compile and link (the program cache's request) and then the
// first draw with it, timed apart.
void BM_CompileEveryProgram(benchmark::State& state)
{
    device();
    QXProgramCache* cache = QXProgramCache::instance();
    std::vector<std::pair<double, int>> compiles, draws, both;
    for (auto _ : state) {
        cache->dispose();
        compiles.clear();
        draws.clear();
        both.clear();
        for (int id : libraryIds()) {
            auto start = Clock::now();
            QXProgram* program = cache->getProgram(id);
            const double compiled = since(start);
            start = Clock::now();
            drawQuadWith(program);
            const double drawn = since(start);
            compiles.emplace_back(compiled, id);
            draws.emplace_back(drawn, id);
            both.emplace_back(compiled + drawn, id);
        }
    }
    const Spread c = spreadOf(compiles), d = spreadOf(draws), b = spreadOf(both);
    state.counters["programs"] = static_cast<double>(both.size());
    state.counters["all_ids_ms"] = b.total;
    state.counters["compile_min_ms"] = c.least;
    state.counters["compile_median_ms"] = c.median;
    state.counters["compile_max_ms"] = c.most;
    state.counters["first_draw_min_ms"] = d.least;
    state.counters["first_draw_median_ms"] = d.median;
    state.counters["first_draw_max_ms"] = d.most;
    state.counters["slowest_id"] = b.mostId;
    state.counters["rss_mb"] = residentMegabytes();
    std::sort(both.rbegin(), both.rend());
    std::fprintf(stderr, "slowest ids of the last pass (compile + first draw):");
    for (size_t i = 0; i < 8 && i < both.size(); ++i)
        std::fprintf(stderr, " %d (%.2f ms)", both[i].second, both[i].first);
    std::fprintf(stderr, "\n");
    cache->dispose();
}
BENCHMARK(BM_CompileEveryProgram)->Unit(benchmark::kMillisecond)->Iterations(2);

// A lit scene's programs: plain, skinned, fogged, shadowed and specular
// variants, what one scene of lit entities needs at first sight.
const int kSceneIds[] = {100, 101, 212, 213, 1500, 1501, 800, 801, 1410, 1411, 1400, 1401};

double sceneFrame()
{
    auto start = Clock::now();
    for (int id : kSceneIds)
        drawQuadWith(QXProgramCache::instance()->getProgram(id));
    return since(start);
}

// A draw of three equal corners: no pixel changes, but the device goes
// through everything a draw with the program needs.
void primeWith(QXProgram* program, bool additive)
{
    static QXIndexBuffer* corner = [] {
        QXIndexBuffer* made = device()->createIndexBuffer(3);
        const uint16_t same[3] = {0, 0, 0};
        made->upload(same, 0, 3);
        return made;
    }();
    DirectX9Context* context = device();
    context->beginFrame();
    if (additive)
        context->setBlendMode(QXContext::BLEND_SRC_ALPHA, QXContext::BLEND_ONE);
    context->setProgram(program);
    context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(20));
    context->bindVertexBuffer(quad().vertices, 0);
    context->drawIndexed(corner, 0, -1);
    if (additive)
        context->setBlendMode(QXContext::BLEND_ONE, QXContext::BLEND_ZERO);
    context->endFrame();
    glFinish();
}

// The scene's first frame, its programs compiled: 0 in the frame; else at
// load by the warm-up (the load time is reported apart), 1 compiled and
// linked only, 2 each also drawn once at load in the frame's own state, 3
// primed with a draw that touches no pixel in the frame's state, 4 primed so
// in another blend state.
void BM_SceneFirstFrame(benchmark::State& state)
{
    device();
    QXProgramCache* cache = QXProgramCache::instance();
    const int64_t mode = state.range(0);
    double load = 0.0;
    for (auto _ : state) {
        cache->dispose();
        auto start = Clock::now();
        if (mode >= 1) {
            QXProgramWarmup warmup;
            if (mode >= 3)
                warmup.prime = [mode](int, QXProgram* program) { primeWith(program, mode == 4); };
            for (int id : kSceneIds)
                warmup.want(id);
            warmup.warm(0.0);
            if (mode == 2)
                sceneFrame();
        }
        load += since(start);
        state.SetIterationTime(sceneFrame() / 1000.0);
    }
    state.counters["load_ms"] = load / static_cast<double>(state.iterations());
    state.counters["programs"] = static_cast<double>(sizeof(kSceneIds) / sizeof(kSceneIds[0]));
    state.counters["rss_mb"] = residentMegabytes();
    cache->dispose();
}
BENCHMARK(BM_SceneFirstFrame)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Reference: the one program of the 2D image path.
void BM_CompileImageProgram(benchmark::State& state)
{
    device();
    QXProgramCache* cache = QXProgramCache::instance();
    for (auto _ : state) {
        cache->dispose();
        compileMilliseconds(700);
    }
    state.counters["rss_mb"] = residentMegabytes();
    cache->dispose();
}
BENCHMARK(BM_CompileImageProgram)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same frame with the program already compiled: what a frame costs when
// nothing is new, to take away from the figures above.
void BM_FrameWithWarmProgram(benchmark::State& state)
{
    device();
    QXProgramCache* cache = QXProgramCache::instance();
    compileMilliseconds(700);
    for (auto _ : state)
        compileMilliseconds(700);
    state.counters["rss_mb"] = residentMegabytes();
    cache->dispose();
}
BENCHMARK(BM_FrameWithWarmProgram)->Unit(benchmark::kMillisecond)->Iterations(20);

// What the driver offers for keeping programs between runs: the number of
// program binary formats (0: glGetProgramBinary cannot be used) and whether
// Mesa's own shader cache was switched off for this run.
void BM_ProgramBinaryFormats(benchmark::State& state)
{
    device();
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    for (auto _ : state)
        benchmark::DoNotOptimize(formats);
    const char* disabled = std::getenv("MESA_SHADER_CACHE_DISABLE");
    state.counters["binary_formats"] = formats;
    state.counters["mesa_cache_off"] = disabled && std::strcmp(disabled, "true") == 0 ? 1 : 0;
    std::fprintf(stderr, "renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}
BENCHMARK(BM_ProgramBinaryFormats)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
