// Compile and link time of the shader library's programs on the device: every
// id once per iteration (the cost of warming the whole library at load), the
// slowest single ids (the worst stall a first use can cause), and, as the
// reference, the 2D image program every frame already needs. Each program
// draws one small quad and is finished with glFinish: llvmpipe builds its
// machine code for a program at its first draw, not at link.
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
#include <utility>
#include <vector>

#include "render/QXDeclarationCache.h"
#include "render/QXIndexBuffer.h"
#include "render/QXProgramCache.h"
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

double compileMilliseconds(int id)
{
    DirectX9Context* context = device();
    auto start = std::chrono::steady_clock::now();
    context->beginFrame();
    context->setProgram(QXProgramCache::instance()->getProgram(id));
    context->setDeclaration(QXDeclarationCache::instance()->getDeclaration(20));
    context->bindVertexBuffer(quad().vertices, 0);
    context->drawIndexed(quad().indices, 0, -1);
    context->endFrame();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_CompileEveryProgram(benchmark::State& state)
{
    device();
    QXProgramCache* cache = QXProgramCache::instance();
    std::vector<std::pair<double, int>> slowest;
    for (auto _ : state) {
        cache->dispose();
        slowest.clear();
        for (int id : libraryIds())
            slowest.emplace_back(compileMilliseconds(id), id);
    }
    std::sort(slowest.rbegin(), slowest.rend());
    double total = 0.0;
    for (const auto& entry : slowest)
        total += entry.first;
    state.counters["programs"] = static_cast<double>(slowest.size());
    state.counters["mean_ms_per_id"] = total / static_cast<double>(slowest.size());
    state.counters["median_ms_per_id"] = slowest[slowest.size() / 2].first;
    state.counters["slowest_ms"] = slowest.front().first;
    state.counters["slowest_id"] = slowest.front().second;
    state.counters["rss_mb"] = residentMegabytes();
    std::fprintf(stderr, "slowest ids of the last pass:");
    for (size_t i = 0; i < 8 && i < slowest.size(); ++i)
        std::fprintf(stderr, " %d (%.2f ms)", slowest[i].second, slowest[i].first);
    std::fprintf(stderr, "\n");
    cache->dispose();
}
BENCHMARK(BM_CompileEveryProgram)->Unit(benchmark::kMillisecond)->Iterations(2);

// A lit-mesh frame's set: plain, skinned, fogged, shadowed and specular
// variants, the programs one scene of lit entities needs at first sight.
void BM_CompileLitFrameSet(benchmark::State& state)
{
    device();
    QXProgramCache* cache = QXProgramCache::instance();
    const int ids[] = {100, 101, 212, 213, 1500, 1501, 800, 801, 1410, 1411, 1400, 1401};
    for (auto _ : state) {
        cache->dispose();
        for (int id : ids)
            compileMilliseconds(id);
    }
    state.counters["programs"] = static_cast<double>(sizeof(ids) / sizeof(ids[0]));
    state.counters["rss_mb"] = residentMegabytes();
    cache->dispose();
}
BENCHMARK(BM_CompileLitFrameSet)->Unit(benchmark::kMillisecond)->Iterations(5);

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

}  // namespace

BENCHMARK_MAIN();
