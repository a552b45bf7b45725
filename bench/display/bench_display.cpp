// One frame of the stage without a device: the frame tick plus the
// render-state walk of 10,000 sprites in 100 containers.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "display/QXSprite.h"
#include "display/QXStage.h"

namespace {

// Owns the 10,100 sprites in one flat vector: each container is followed by its 100 children, so
// containers sit at indices 0, 101, 202 and so on. The moving benchmark relies on this layout.
struct Scene {
    QXStage stage;
    std::vector<std::unique_ptr<QXSprite>> sprites;

    Scene()
    {
        stage.init();
        stage.width = 800.0f;
        stage.height = 600.0f;
        for (int c = 0; c < 100; ++c) {
            sprites.emplace_back(new QXSprite());
            // The raw pointer stays valid when the vector reallocates, since only the unique_ptr
            // moves.
            QXSprite* container = sprites.back().get();
            // Containers tile the 800 by 600 stage in ten columns and ten rows; number 57 lands at
            // 560, 300.
            container->setPositionX(static_cast<float>(c % 10) * 80.0f);
            container->setPositionY(static_cast<float>(c / 10) * 60.0f);
            container->setClipRect(0, 0, 80, 60);
            stage.addChild(container);
            for (int s = 0; s < 100; ++s) {
                sprites.emplace_back(new QXSprite());
                QXSprite* sprite = sprites.back().get();
                // Child 99 lands at 72, 54, so the positions stay inside the 80 by 60 clip
                // rectangle.
                sprite->setPositionX(static_cast<float>(s % 10) * 8.0f);
                sprite->setPositionY(static_cast<float>(s / 10) * 6.0f);
                sprite->setAlpha(0.9f);
                // Depths cycle through 0, 1 and 2, so children are not added in depth order.
                sprite->setZOrder(s % 3);
                container->addChild(sprite);
            }
        }
    }

    ~Scene()
    {
        // Children first, so no container outlives a child's removal.
        for (auto it = sprites.rbegin(); it != sprites.rend(); ++it)
            it->reset();
    }
};

void BM_StageFrameStaticTree(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        scene.stage.advance();
        scene.stage.renderTree();
        benchmark::DoNotOptimize(scene.stage.renderState.entries.data());
    }
}
BENCHMARK(BM_StageFrameStaticTree)->Unit(benchmark::kMicrosecond);

// Every sprite moves every frame, so every local matrix is rebuilt.
void BM_StageFrameMovingTree(benchmark::State& state)
{
    Scene scene;
    float offset = 0.0f;
    for (auto _ : state) {
        offset += 0.5f;
        // A step of 101 visits just the containers. These setter calls are timed too, so the gap
        // to the static benchmark includes 10,000 of them.
        for (std::size_t i = 0; i < scene.sprites.size(); i += 101) {
            QXSprite* container = scene.sprites[i].get();
            for (QXDisplayObject* child : container->children)
                child->setRotationZ(offset);
        }
        scene.stage.advance();
        scene.stage.renderTree();
        benchmark::DoNotOptimize(scene.stage.renderState.entries.data());
    }
}
BENCHMARK(BM_StageFrameMovingTree)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
