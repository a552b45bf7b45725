// removeChildren(true) of a container of many sprites, then the end-of-frame
// pass that frees them: each disposed child joins the dispose pool once.
// The reference row queues the same number of entries the way the pool did
// before it read the objects' own in-pool mark (a search of the list per
// add), so the run names what the mark saves. Both report resident memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/support/ResidentMemory.h"
#include "core/QXDisposePool.h"
#include "core/QXLifetime.h"
#include "display/QXSprite.h"

namespace {

void RemoveChildrenDisposing(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    double peak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* holder = new QXSprite();
        for (int i = 0; i < count; ++i) {
            auto* sprite = new QXSprite();
            sprite->autoDispose = true;
            holder->addChild(sprite);
        }
        state.ResumeTiming();
        holder->removeChildren(true);
        QXDisposePool::instance()->deleteCurrent();
        QXLifetime::flush();
        peak = std::max(peak, residentMiB());
        state.PauseTiming();
        delete holder;
        state.ResumeTiming();
    }
    state.counters["resident_MiB"] = peak;
}
BENCHMARK(RemoveChildrenDisposing)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The former add: a linear search of the queued list before each append.
void ReferenceLinearSearchQueue(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<int> objects(static_cast<std::size_t>(count));
    double peak = 0.0;
    for (auto _ : state) {
        std::vector<const int*> queued;
        for (const int& object : objects) {
            if (std::find(queued.begin(), queued.end(), &object) == queued.end())
                queued.push_back(&object);
        }
        benchmark::DoNotOptimize(queued.data());
        peak = std::max(peak, residentMiB());
    }
    state.counters["resident_MiB"] = peak;
}
BENCHMARK(ReferenceLinearSearchQueue)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
