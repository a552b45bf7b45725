// CPU cost of a frame of 100 skinned entities of 2,000 vertices each through
// the mesh passes (bone data, program and declaration choice, uniforms,
// streams, draw submission), against the same meshes drawn unskinned in the
// same run. On the null device, so the figures are the engine's own CPU
// time per frame, without a GL driver.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ModelFixtures.h"
#include "core/QXByteArray.h"
#include "core/QXScheduler.h"
#include "display/QXRenderStateStack.h"
#include "model/QXMesh.h"
#include "model/QXObj3D.h"
#include "model/QXRenderChunk.h"
#include "model/QXSkeleton.h"
#include "render/QXCamera.h"
#include "render/null/NullContext.h"
#include "render/scene/QXEntityDrawState.h"
#include "render/scene/QXMeshPasses.h"

namespace {

constexpr int kEntities = 100;
constexpr int kRings = 50;
constexpr int kRingVertices = 40;

double residentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A tube along x from 0 to 2 of kRings x kRingVertices vertices, the first
// half on bone 0, the second on bone 1, blended across the middle.
modelfix::Mesh tubeMesh()
{
    modelfix::Mesh mesh;
    const float box[6] = {0, -0.3f, 0.7f, 2, 0.3f, 1.3f};
    std::copy(box, box + 6, mesh.box);
    modelfix::MeshChunk tube;
    tube.name = "tube";
    tube.texture = "arm.png";
    for (int ring = 0; ring < kRings; ++ring) {
        const float x = 2.0f * static_cast<float>(ring) / (kRings - 1);
        const float w1 = std::min(1.0f, std::max(0.0f, (x - 0.8f) / 0.4f));
        const uint8_t b1 = static_cast<uint8_t>(std::lround(w1 * 255.0f));
        for (int k = 0; k < kRingVertices; ++k) {
            const float a = 6.2831855f * static_cast<float>(k) / kRingVertices;
            tube.positions.insert(tube.positions.end(), {x, 0.3f * std::cos(a), 1.0f + 0.3f * std::sin(a)});
            tube.normals.insert(tube.normals.end(), {0.0f, std::cos(a), std::sin(a)});
            tube.uv.insert(tube.uv.end(), {x / 2, static_cast<float>(k) / kRingVertices});
            tube.boneIndices.push_back(modelfix::packBytes(0, 1, 255, 255));
            tube.boneWeights.push_back(modelfix::packBytes(static_cast<uint8_t>(255 - b1), b1, 0, 0));
        }
    }
    for (int ring = 0; ring + 1 < kRings; ++ring) {
        for (int k = 0; k < kRingVertices; ++k) {
            const uint16_t a = static_cast<uint16_t>(ring * kRingVertices + k);
            const uint16_t b = static_cast<uint16_t>(ring * kRingVertices + (k + 1) % kRingVertices);
            for (uint16_t i : {a, b, static_cast<uint16_t>(b + kRingVertices), a,
                               static_cast<uint16_t>(b + kRingVertices), static_cast<uint16_t>(a + kRingVertices)})
                tube.indices.push_back(i);
        }
    }
    tube.vertexCount = kRings * kRingVertices;
    tube.indexCount = static_cast<int32_t>(tube.indices.size());
    tube.paletteFlag = 2;
    tube.palette = {0, 1};
    mesh.chunks.push_back(tube);
    return mesh;
}

template <typename Model>
bool readWhole(Model& model, const std::string& data, const std::string& url)
{
    auto bytes = std::make_shared<QXByteArray>();
    bytes->init(static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), bytes->data());
    if (!model.readHeader(bytes, url, ""))
        return false;
    for (int i = 0; i < 100000 && !model.isLoaded(); ++i)
        model.loadStep();
    return model.isLoaded();
}

struct Crowd {
    Crowd()
    {
        QXContext::instance = &context;
        QXContext::frameEnded = false;
        readWhole(mesh, modelfix::writeMesh(tubeMesh()), "m/tube.mesh");
        readWhole(skeleton, modelfix::writeSkeleton(modelfix::armSkeleton()), "m/armhero.skeleton");
        texture.reset(context.createTexture(4, 4, QXContext::TEXTURE_BGRA, false, false, nullptr));
        for (int i = 0; i < kEntities; ++i) {
            objects.push_back(std::make_unique<QXObj3D>());
            chunks.push_back(std::make_unique<QXRenderChunk>());
            chunks.back()->chunkIndex = 0;
            chunks.back()->texture.reset(texture.get());
            entities.push_back(std::make_unique<QXEntityDrawState>());
            QXEntityDrawState& entity = *entities.back();
            entity.object = objects.back().get();
            entity.mesh = &mesh;
            entity.renderChunks.push_back(chunks.back().get());
        }
    }
    ~Crowd()
    {
        entities.clear();
        chunks.clear();
        QXContext::instance = nullptr;
    }

    // One frame: every entity at its own frame of the animation.
    void frame(bool skinned, int tick)
    {
        for (int i = 0; i < kEntities; ++i) {
            QXEntityDrawState& entity = *entities[static_cast<size_t>(i)];
            entity.skeleton = skinned ? &skeleton : nullptr;
            entity.frame = (tick + i) % modelfix::kArmFrames;
            stack.reset();
            stack.current().matrix.translation(static_cast<float>(i % 10) * 3, static_cast<float>(i / 10) * 3, 0);
            QXMeshPasses::renderEntityPasses(entity, &stack);
        }
    }

    NullContext context{64, 64};
    QXScheduler scheduler;
    QXMesh mesh;
    QXSkeleton skeleton;
    std::unique_ptr<QXTexture> texture;
    std::vector<std::unique_ptr<QXObj3D>> objects;
    std::vector<std::unique_ptr<QXRenderChunk>> chunks;
    std::vector<std::unique_ptr<QXEntityDrawState>> entities;
    QXRenderStateStack stack;
};

Crowd& crowd()
{
    static Crowd* shared = new Crowd();
    return *shared;
}

void runFrames(benchmark::State& state, bool skinned)
{
    Crowd& c = crowd();
    int tick = 0;
    // The first pass builds the skin rows of every frame (once per chunk,
    // skeleton and frame) and the device buffers; it is not timed.
    for (int i = 0; i < modelfix::kArmFrames; ++i)
        c.frame(skinned, i);
    const int drawsBefore = c.context.stats().draws;
    for (auto _ : state)
        c.frame(skinned, ++tick);
    state.counters["draws_per_frame"] =
        static_cast<double>(c.context.stats().draws - drawsBefore) / static_cast<double>(state.iterations());
    state.counters["vertices"] = static_cast<double>(kRings * kRingVertices);
    state.counters["rss_mb"] = residentMegabytes();
}

void BM_CrowdUnskinned(benchmark::State& state)
{
    runFrames(state, false);
}
BENCHMARK(BM_CrowdUnskinned)->Unit(benchmark::kMillisecond);

void BM_CrowdSkinned(benchmark::State& state)
{
    runFrames(state, true);
}
BENCHMARK(BM_CrowdSkinned)->Unit(benchmark::kMillisecond);

// The skinned crowd just after an animation switch: every chunk cross-fades
// its rows from the previous pose for 150 ms.
void BM_CrowdCrossFading(benchmark::State& state)
{
    Crowd& c = crowd();
    // The scheduler does not advance here: "now" stays 75 ms into the fade.
    for (auto& entity : c.entities) {
        entity->prevSkeleton = &c.skeleton;
        entity->prevFrame = 5;
        entity->blendStartTime = static_cast<int>(c.scheduler.getRunningTime()) - 75;
    }
    runFrames(state, true);
    for (auto& entity : c.entities)
        entity->prevSkeleton = nullptr;
}
BENCHMARK(BM_CrowdCrossFading)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
