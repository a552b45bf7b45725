// Throughput of the asset path: many small local files through the queue and
// the step loader's frame budget, and one large read from the resource cache.
#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "assets/Win32ResourceCache.h"
#include "core/QXByteArray.h"
#include "core/QXFunction.h"
#include "core/QXScheduler.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The process id in the name keeps runs going on at the same time out of each other's folders.
const std::string kRoot = "bench-assets-" + std::to_string(getpid()) + "/";

struct Counter {
    int delivered = 0;
    void on(void*) { ++delivered; }
};

void BM_LocalFilesThroughQueue(benchmark::State& state)
{
    const int files = 1000;
    std::string folder = kRoot + "files/";
    fs::create_directories(folder);
    std::string block(4096, 'x');
    std::vector<std::string> urls;
    for (int i = 0; i < files; ++i) {
        urls.push_back(folder + std::to_string(i) + ".bin");
        std::ofstream(urls.back(), std::ios::binary) << block;
    }
    // The flag is static and outlives this function, so it is set back to true after the loop.
    QXAssets::RES_CACHE = false;
    for (auto _ : state) {
        QXScheduler scheduler;
        QXStepLoader stepLoader;
        QXAssets assets;
        scheduler.addAnimatable(&stepLoader);
        Counter counter;
        QXFunction listener = QXFunction::fromMethod(&counter, &Counter::on);
        for (const std::string& url : urls)
            assets.loadFile(url, listener);
        int frames = 0;
        // Frames run back to back without sleeping; the cap of 100000 ends a run in which some
        // file never arrives.
        while (counter.delivered < files && frames < 100000) {
            scheduler.advance(16.0f);
            ++frames;
        }
        // There is no break, so the step loader still leaves the scheduler before it is destroyed,
        // which happens ahead of the scheduler.
        if (counter.delivered != files)
            state.SkipWithError("not every file arrived");
        scheduler.removeAnimatable(&stepLoader);
        // Overwritten on every iteration, so the figure reported is the last one's.
        state.counters["frames"] = frames;
    }
    QXAssets::RES_CACHE = true;
    state.SetItemsProcessed(state.iterations() * files);
    state.SetBytesProcessed(state.iterations() * files * int64_t(block.size()));
    fs::remove_all(kRoot + "files");
}
BENCHMARK(BM_LocalFilesThroughQueue)->Unit(benchmark::kMillisecond);

void BM_CachedBlobRead(benchmark::State& state)
{
    const size_t size = size_t(50) << 20;
    fs::create_directories(kRoot);
    Win32ResourceCache cache;
    cache.init(kRoot + "data/");
    std::vector<uint8_t> blob(size);
    // 131 is odd, so each run of 256 bytes holds every value once: i = 2 gives 262, stored as 6.
    for (size_t i = 0; i < size; ++i)
        blob[i] = uint8_t(i * 131);
    // Stored once before the loop, so only reads are timed.
    cache.putBytes("http://host/big.bin", blob.data(), blob.size(), 1);
    for (auto _ : state) {
        QXByteArray* bytes = cache.get("http://host/big.bin", 0);
        if (!bytes || bytes->getLength() != size) {
            state.SkipWithError("cached blob missing");
            break;
        }
        benchmark::DoNotOptimize(bytes->data()[size - 1]);
        // Released inside the loop, or every iteration would hold another 50 MiB; its cost is part
        // of the time.
        bytes->destroy();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
    fs::remove_all(kRoot + "data");
}
BENCHMARK(BM_CachedBlobRead)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the root folder, which the benchmarks leave
// behind, can be removed last.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(kRoot);
    return 0;
}
