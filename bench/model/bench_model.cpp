// The model subsystem's frame costs: how many mesh records the step loader
// reads inside its 16 ms budget, what 500 movables cost a frame on their
// animation clocks, and a bone matrix built on a cache miss against one read
// back from the cache. Each figure comes with the process's resident memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ModelFixtures.h"
#include "bench/support/ResidentMemory.h"
#include "core/QXByteArray.h"
#include "core/QXScheduler.h"
#include "model/QXAnimationSet.h"
#include "model/QXBoneTrack.h"
#include "model/QXMesh.h"
#include "model/QXMovable.h"
#include "model/QXSkeleton.h"

namespace {

std::shared_ptr<QXByteArray> bytesOf(const std::string& data)
{
    auto bytes = std::make_shared<QXByteArray>();
    bytes->writeBuff(data.data(), static_cast<uint32_t>(data.size()));
    bytes->setPosition(0);
    return bytes;
}

// A mesh of many records: the cube's body, skinned, over and over.
std::string bigMesh(int records)
{
    modelfix::Mesh mesh = modelfix::cubeMesh();
    modelfix::MeshChunk body = mesh.chunks[0];
    body.boneIndices.assign(static_cast<size_t>(body.vertexCount), modelfix::packBytes(0, 1, 255, 255));
    body.boneWeights.assign(static_cast<size_t>(body.vertexCount), modelfix::packBytes(128, 127, 0, 0));
    body.paletteFlag = 2;
    body.palette = {0, 1};
    mesh.chunks.clear();
    for (int i = 0; i < records; ++i) {
        body.name = "part" + std::to_string(i);
        mesh.chunks.push_back(body);
    }
    return modelfix::writeMesh(mesh);
}

// Records read within one 16 ms frame, one record per load step, as the
// step loader spends its budget.
void BM_MeshRecordsPerFrameBudget(benchmark::State& state)
{
    const int records = 4000;
    const std::string file = bigMesh(records);
    double stepped = 0, seconds = 0;
    for (auto _ : state) {
        QXMesh mesh;
        const auto start = std::chrono::steady_clock::now();
        if (!mesh.readHeader(bytesOf(file), "bench.mesh", ""))
            state.SkipWithError("mesh refused");
        while (!mesh.isLoaded())
            mesh.loadStep();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stepped += records;
        benchmark::DoNotOptimize(mesh.chunks.data());
    }
    const double perMs = stepped / (seconds * 1000.0);
    state.counters["records_per_ms"] = perMs;
    state.counters["records_in_16ms"] = perMs * 16.0;
    state.counters["file_KiB"] = static_cast<double>(file.size()) / 1024.0;
    state.counters["rss_MiB"] = residentMiB();
}
BENCHMARK(BM_MeshRecordsPerFrameBudget)->Unit(benchmark::kMillisecond);

// 500 movables on the arm's model, each playing "idle" from its own frame;
// one iteration is one 16 ms frame of the scheduler.
void BM_MovablesAdvanceAFrame(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QXScheduler scheduler;
    QXMesh mesh;
    QXSkeleton skeleton;
    mesh.readHeader(bytesOf(modelfix::writeMesh(modelfix::armMesh())), "m/arm.mesh", "");
    skeleton.readHeader(bytesOf(modelfix::writeSkeleton(modelfix::armSkeleton())), "m/armhero.skeleton", "");
    while (!mesh.isLoaded())
        mesh.loadStep();
    while (!skeleton.isLoaded())
        skeleton.loadStep();
    QXAnimationSet set;
    QXAnimation* idle = set.addAnim("idle", "hero", false, 1.0f, 0, 40);
    idle->hitFrames = {10, 30};
    std::vector<std::unique_ptr<QXMovable>> movables;
    for (int i = 0; i < count; ++i) {
        auto movable = std::make_unique<QXMovable>();
        movable->mesh.reset(&mesh);
        movable->skeleton.reset(&skeleton);
        movable->animSet.reset(&set);
        movable->chunksBuilt = true;
        movable->setAnimName("idle", "");
        movable->animState.frame = static_cast<uint32_t>(i % 41);
        movables.push_back(std::move(movable));
    }
    for (auto _ : state)
        scheduler.advance(16.0f);
    state.counters["movables"] = count;
    state.counters["rss_MiB"] = residentMiB();
    for (auto& movable : movables)
        movable->reset();
}
BENCHMARK(BM_MovablesAdvanceAFrame)->Arg(500)->Unit(benchmark::kMicrosecond);

// A bone of 4096 frames in the position-and-quaternion form.
std::string longSkeleton(int frames)
{
    modelfix::Skeleton skeleton;
    modelfix::Bone bone;
    bone.name = "spin";
    bone.frameCount = frames;
    bone.hasTransforms = true;
    bone.transformKind = 1;
    for (int f = 0; f < frames; ++f) {
        const float half = static_cast<float>(f) * 0.001f;
        bone.positions.insert(bone.positions.end(), {static_cast<float>(f), 0, 1});
        bone.rotations.insert(bone.rotations.end(), {0, 0, std::sin(half), std::cos(half)});
    }
    skeleton.bones.push_back(bone);
    return modelfix::writeSkeleton(skeleton);
}

constexpr int kFrames = 4096;

// Every lookup builds its matrix: the skeleton is read afresh (untimed)
// before each pass over the frames.
void BM_FrameMatrixMiss(benchmark::State& state)
{
    const std::string file = longSkeleton(kFrames);
    for (auto _ : state) {
        state.PauseTiming();
        auto skeleton = std::make_unique<QXSkeleton>();
        skeleton->readHeader(bytesOf(file), "bench.skeleton", "");
        while (!skeleton->isLoaded())
            skeleton->loadStep();
        const QXBoneTrack* bone = skeleton->bones[0];
        state.ResumeTiming();
        for (uint32_t f = 0; f < kFrames; ++f)
            benchmark::DoNotOptimize(bone->getFrameMatrix(f));
        state.PauseTiming();
        skeleton.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["rss_MiB"] = residentMiB();
}
BENCHMARK(BM_FrameMatrixMiss)->Unit(benchmark::kMicrosecond);

// The same lookups once every matrix is built.
void BM_FrameMatrixHit(benchmark::State& state)
{
    QXSkeleton skeleton;
    skeleton.readHeader(bytesOf(longSkeleton(kFrames)), "bench.skeleton", "");
    while (!skeleton.isLoaded())
        skeleton.loadStep();
    const QXBoneTrack* bone = skeleton.bones[0];
    for (uint32_t f = 0; f < kFrames; ++f)
        bone->getFrameMatrix(f);
    for (auto _ : state) {
        for (uint32_t f = 0; f < kFrames; ++f)
            benchmark::DoNotOptimize(bone->getFrameMatrix(f));
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["rss_MiB"] = residentMiB();
}
BENCHMARK(BM_FrameMatrixHit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
