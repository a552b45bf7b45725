// The world's costs: an A* path across a 1,024 x 1,024 grid with scattered
// walls (milliseconds per path, cells expanded), and 10,000 objects culled
// against the camera through the octree against testing every object's box
// in the same run, with about a tenth of them in view. Each figure comes
// with the process's resident memory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/ResidentMemory.h"
#include "core/QXPointVector.h"
#include "display/QXRenderStateStack.h"
#include "model/QXObj3D.h"
#include "render/QXCamera.h"
#include "render/QXRenderContext.h"
#include "world/QXAStar.h"
#include "world/QXOctree.h"

namespace {

constexpr int kSide = 1024;

// Walls on a fifth of the cells, and long walls with gaps every 64 rows, so
// that paths have to wind.
QXAStar& bigGrid()
{
    static QXAStar grid;
    static bool made = false;
    if (!made) {
        made = true;
        grid.initEmpty(kSide * 16, kSide * 16, 16, 16);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> percent(0, 99);
        for (QXAStarTile& cell : grid.tiles) {
            if (percent(rng) < 20)
                cell.tile |= QXAStarTile::NOT_WALKABLE;
            if (cell.row % 64 == 32 && cell.col % 256 != 128)
                cell.tile |= QXAStarTile::NOT_WALKABLE;
        }
        grid.getCell(1, 1)->tile = 0;
        grid.getCell(kSide - 2, kSide - 2)->tile = 0;
    }
    return grid;
}

void BM_FindPath(benchmark::State& state)
{
    QXAStar& grid = bigGrid();
    const bool smooth = state.range(0) != 0;
    QXPointVector out;
    int64_t expanded = 0;
    int64_t found = 0;
    for (auto _ : state) {
        QXPointVector* path =
            grid.findPath(24, 24, (kSide - 2) * 16 + 8, (kSide - 2) * 16 + 8, 3, smooth, QXFunction(), &out);
        benchmark::DoNotOptimize(path);
        expanded += grid.getExpanded();
        found += path ? 1 : 0;
    }
    state.counters["nodes_expanded"] =
        benchmark::Counter(static_cast<double>(expanded) / static_cast<double>(state.iterations()));
    state.counters["found"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
    state.counters["waypoints"] = out.size();
    state.counters["rss_MiB"] = residentMiB();
}
BENCHMARK(BM_FindPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A unit box that counts its draws.
class Box : public QXObj3D {
public:
    Box(float x, float y)
    {
        axisBox.setValue(QXVector3(x - 5, y - 5, 0), QXVector3(x + 5, y + 5, 10));
        boundBoxStale = true;
    }
    void render(QXRenderStateStack*) override { ++draws; }
    static int64_t draws;
};
int64_t Box::draws = 0;

struct Field {
    std::vector<std::unique_ptr<Box>> boxes;
    QXOctree tree;
    QXDisplayContainer flat;

    Field()
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> where(0.0f, 10000.0f);
        tree.setCenter(QXVector3(5000, 5000, 0));
        tree.setChildOffset(QXVector3(2500, 2500, 2500));
        for (int i = 0; i < 10000; ++i) {
            boxes.push_back(std::make_unique<Box>(where(rng), where(rng)));
            boxes.back()->getBoundBox();
        }
        for (auto& box : boxes)
            tree.addChild(box.get());
    }
};

Field& field()
{
    static Field f;
    return f;
}

// The scene camera looking straight down on a corner of the field: about a
// tenth of it in view.
void aimCamera()
{
    QXCamera& camera = QXRenderContext::sCamera;
    const QXVector3 up(0, 1, 0);
    camera.lookAt(1800, 1800, 3000, 1800, 1800, 0, &up);
    camera.perspective(60.0f, 100.0f, 100.0f, 1.0f, 10000.0f);
    camera.buildFrustum();
}

void BM_CullOctree(benchmark::State& state)
{
    Field& f = field();
    aimCamera();
    QXRenderStateStack stack;
    Box::draws = 0;
    for (auto _ : state) {
        stack.reset();
        f.tree.render(&stack);
    }
    state.counters["drawn"] = static_cast<double>(Box::draws) / static_cast<double>(state.iterations());
    state.counters["rss_MiB"] = residentMiB();
}
BENCHMARK(BM_CullOctree)->Unit(benchmark::kMicrosecond);

// The reference: every object's box tested against the frustum, the ones
// in view drawn the same way the container draws them.
void BM_CullEveryObject(benchmark::State& state)
{
    Field& f = field();
    aimCamera();
    const QXFrustum& frustum = QXRenderContext::sCamera.frustum;
    QXRenderStateStack stack;
    Box::draws = 0;
    for (auto _ : state) {
        stack.reset();
        for (auto& box : f.boxes) {
            if (!frustum.intersectABox(box->axisBox))
                continue;
            box->prepareRender();
            stack.push(box.get());
            box->render(&stack);
            stack.pop();
        }
    }
    state.counters["drawn"] = static_cast<double>(Box::draws) / static_cast<double>(state.iterations());
    state.counters["rss_MiB"] = residentMiB();
}
BENCHMARK(BM_CullEveryObject)->Unit(benchmark::kMicrosecond);

// Culling alone, without the draws: the octree's own walk (the one its
// render takes, counting the objects it would draw) against a test of every
// object's box.
void BM_CullOnlyOctree(benchmark::State& state)
{
    Field& f = field();
    aimCamera();
    const QXFrustum& frustum = QXRenderContext::sCamera.frustum;
    int64_t tests = 0;
    int64_t kept = 0;
    for (auto _ : state) {
        int walked = 0;
        kept += f.tree.countVisible(frustum, &walked);
        tests += walked;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["box_tests"] = static_cast<double>(tests) / n;
    state.counters["kept"] = static_cast<double>(kept) / n;
}
BENCHMARK(BM_CullOnlyOctree)->Unit(benchmark::kMicrosecond);

void BM_CullOnlyEveryObject(benchmark::State& state)
{
    Field& f = field();
    aimCamera();
    const QXFrustum& frustum = QXRenderContext::sCamera.frustum;
    int64_t kept = 0;
    for (auto _ : state) {
        for (auto& box : f.boxes)
            kept += frustum.intersectABox(box->axisBox) ? 1 : 0;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["box_tests"] = static_cast<double>(f.boxes.size());
    state.counters["kept"] = static_cast<double>(kept) / n;
}
BENCHMARK(BM_CullOnlyEveryObject)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
