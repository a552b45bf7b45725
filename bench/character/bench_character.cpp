// A crowd of 200 avatars of five parts each on the arm model, playing their
// animations from different frames. One iteration is one 16 ms frame: the
// avatars' clocks (each shows its frame on its parts), then every avatar
// drawn through the avatar draw (bone data of each part, passes, draw
// submission) on the null device. The reference in the same run is the
// same 1000 parts as plain entities on their own clocks, drawn directly.
// Each figure comes with the process's resident memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ModelFixtures.h"
#include "bench/support/ResidentMemory.h"
#include "character/QXAvatar.h"
#include "character/QXEntity.h"
#include "core/QXByteArray.h"
#include "core/QXScheduler.h"
#include "display/QXRenderStateStack.h"
#include "model/QXAnimationSet.h"
#include "model/QXMesh.h"
#include "model/QXRenderChunk.h"
#include "model/QXSkeleton.h"
#include "render/QXCamera.h"
#include "render/null/NullContext.h"
#include "render/scene/QXEntityDraw.h"

namespace {

constexpr int kAvatars = 200;
constexpr int kParts = 5;
const int kPartIds[kParts] = {QXAvatar::PART_HAIR, QXAvatar::PART_FACE, QXAvatar::PART_WEAPON, QXAvatar::PART_BODY, 5};

std::shared_ptr<QXByteArray> bytesOf(const std::string& data)
{
    auto bytes = std::make_shared<QXByteArray>();
    bytes->writeBuff(data.data(), static_cast<uint32_t>(data.size()));
    bytes->setPosition(0);
    return bytes;
}

// The shared model: the arm's mesh, skeleton and an animation set, read
// whole; the device, camera and a texture for every chunk.
struct Crowd {
    Crowd() : context(256, 256)
    {
        QXContext::instance = &context;
        mesh.readHeader(bytesOf(modelfix::writeMesh(modelfix::armMesh())), "m/arm.mesh", "");
        skeleton.readHeader(bytesOf(modelfix::writeSkeleton(modelfix::armSkeleton())), "m/armhero.skeleton", "");
        while (!mesh.isLoaded())
            mesh.loadStep();
        while (!skeleton.isLoaded())
            skeleton.loadStep();
        set.addAnim("idle", "hero", false, 1.0f, 0, 40);
        set.animList.push("idle");
        set.firstAnimName = "idle";
        texture = context.createTexture(4, 4, QXContext::TEXTURE_BGRA, false, false, nullptr);
        QXCamera& camera = QXCamera::sceneCamera();
        camera.lookAt(0, -60, 30, 0, 0, 0);
        camera.perspective(60, 256, 256, 1, 1000);
        camera.buildFrustum();
    }
    ~Crowd()
    {
        delete texture;
        QXContext::instance = nullptr;
    }

    // The part takes the shared model as the asset queue would hand it over.
    void dress(QXEntity* part, int index)
    {
        part->mesh.reset(&mesh);
        part->meshStem = "m/arm";
        part->axisBox.mergeBox(mesh.axisBox);
        part->onMeshLoaded(nullptr);
        part->skeleton.reset(&skeleton);
        for (QXRenderChunk* chunk : part->renderChunks)
            chunk->texture.reset(texture);
        part->setPosition(static_cast<float>(index % 20) * 3.0f - 30.0f, static_cast<float>(index / 20) * 3.0f, 0);
    }

    NullContext context;
    QXScheduler scheduler;
    QXMesh mesh;
    QXSkeleton skeleton;
    QXAnimationSet set;
    QXTexture* texture = nullptr;
    QXRenderStateStack stack;
};

// The draw calls the frame submitted.
int drawAll(Crowd& crowd, const std::vector<QXEntity*>& drawn)
{
    int calls = 0;
    crowd.context.beginFrame();
    for (QXEntity* entity : drawn) {
        crowd.stack.reset();
        crowd.stack.push(entity);
        entity->render(&crowd.stack);
        crowd.stack.pop();
        calls += crowd.stack.drawCalls;
    }
    crowd.context.endFrame();
    return calls;
}

void BM_AvatarCrowdFrame(benchmark::State& state)
{
    Crowd crowd;
    std::vector<std::unique_ptr<QXAvatar>> avatars;
    std::vector<QXEntity*> drawn;
    for (int i = 0; i < kAvatars; ++i) {
        auto avatar = std::make_unique<QXAvatar>();
        for (int id : kPartIds)
            crowd.dress(avatar->setEntity(id, "m/arm.mesh", false), 0);
        avatar->setPosition(static_cast<float>(i % 20) * 3.0f - 30.0f, static_cast<float>(i / 20) * 3.0f, 0);
        avatar->animSet.reset(&crowd.set);
        avatar->setAnimName("idle", "");
        avatar->animState.frame = static_cast<uint32_t>(i % 41);
        drawn.push_back(avatar.get());
        avatars.push_back(std::move(avatar));
    }
    crowd.scheduler.advance(16.0f);
    double clockSeconds = 0, drawSeconds = 0;
    int calls = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        crowd.scheduler.advance(16.0f);
        const auto ticked = std::chrono::steady_clock::now();
        calls = drawAll(crowd, drawn);
        const auto done = std::chrono::steady_clock::now();
        clockSeconds += std::chrono::duration<double>(ticked - start).count();
        drawSeconds += std::chrono::duration<double>(done - ticked).count();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["clock_ms"] = clockSeconds * 1000.0 / frames;
    state.counters["bones_and_draw_ms"] = drawSeconds * 1000.0 / frames;
    state.counters["parts"] = kAvatars * kParts;
    state.counters["draw_calls"] = calls;
    state.counters["rss_MiB"] = residentMiB();
    for (auto& avatar : avatars)
        avatar->reset();
}
BENCHMARK(BM_AvatarCrowdFrame)->Unit(benchmark::kMillisecond);

void BM_PlainEntitiesFrame(benchmark::State& state)
{
    Crowd crowd;
    std::vector<std::unique_ptr<QXEntity>> entities;
    std::vector<QXEntity*> drawn;
    for (int i = 0; i < kAvatars * kParts; ++i) {
        auto entity = std::make_unique<QXEntity>();
        crowd.dress(entity.get(), i / kParts);
        entity->animSet.reset(&crowd.set);
        entity->setAnimName("idle", "");
        entity->animState.frame = static_cast<uint32_t>((i / kParts) % 41);
        drawn.push_back(entity.get());
        entities.push_back(std::move(entity));
    }
    crowd.scheduler.advance(16.0f);
    double clockSeconds = 0, drawSeconds = 0;
    int calls = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        crowd.scheduler.advance(16.0f);
        const auto ticked = std::chrono::steady_clock::now();
        calls = drawAll(crowd, drawn);
        const auto done = std::chrono::steady_clock::now();
        clockSeconds += std::chrono::duration<double>(ticked - start).count();
        drawSeconds += std::chrono::duration<double>(done - ticked).count();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["clock_ms"] = clockSeconds * 1000.0 / frames;
    state.counters["bones_and_draw_ms"] = drawSeconds * 1000.0 / frames;
    state.counters["parts"] = kAvatars * kParts;
    state.counters["draw_calls"] = calls;
    state.counters["rss_MiB"] = residentMiB();
    for (auto& entity : entities)
        entity->reset();
}
BENCHMARK(BM_PlainEntitiesFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
