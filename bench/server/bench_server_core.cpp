#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench/support/BenchServerFolder.h"
#include "server/core/LogThread.h"
#include "server/core/ServerClock.h"
#include "server/core/ServerThread.h"

namespace {

// The server writes db/ and log/ under the current directory.
const char* const kServerScript =
    "function save_db_signal() end\n"
    "function TimerDispatch(now) end\n"
    "function check_memory_signal(mb) return false end\n"
    "function Connect2AllGameSvr() end\n";

// A clock that never sleeps and never moves: the loop turns as fast as it
// can and no timer fires, leaving the loop's own overhead.
class CountingClock : public ServerClock {
public:
    int64_t nowMicros() override { return 0; }
    void sleepMillis(int) override { turns.fetch_add(1, std::memory_order_release); }
    void idleMillis(int, ServerSignals&) override { turns.fetch_add(1, std::memory_order_release); }
    std::atomic<uint64_t> turns{0};
};

int consoleThatNeverSpeaks()
{
    int fds[2];
    if (pipe(fds) != 0)
        std::abort();
    return fds[0];
}

void BM_LogicLoopTurn(benchmark::State& state)
{
    BenchServerFolder dir("server", kServerScript, nullptr);
    CountingClock clock;
    ServerThread server;
    ServerOptions options;
    options.clock = &clock;
    options.consoleFd = consoleThatNeverSpeaks();
    server.start(dir.folder(), options);
    while (clock.turns.load() < 1000)
        std::this_thread::yield();
    const uint64_t batch = 100000;
    for (auto _ : state) {
        const uint64_t target = clock.turns.load() + batch;
        const auto start = std::chrono::steady_clock::now();
        while (clock.turns.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / static_cast<double>(batch));
    }
    server.stop();
    close(options.consoleFd);
}
BENCHMARK(BM_LogicLoopTurn)->UseManualTime()->Iterations(20)->Unit(benchmark::kNanosecond);

void BM_LogLinesThroughWriter(benchmark::State& state)
{
    BenchServerFolder dir("server", kServerScript, nullptr);
    LogThread writer;
    writer.registerLogFile(1, "./log/bench", 11, "", 0, 0);
    writer.start();
    const std::string line(static_cast<size_t>(state.range(0)), 'x');
    uint64_t lines = 0;
    for (auto _ : state) {
        // A ring's worth at a time, then wait for the writer to catch up, so
        // no line takes the emergency path.
        for (int i = 0; i < LogThread::RING_CAPACITY - 1; ++i)
            writer.writeCLog(1, line.c_str());
        while (!writer.isDrained())
            std::this_thread::yield();
        lines += LogThread::RING_CAPACITY - 1;
    }
    state.SetItemsProcessed(static_cast<int64_t>(lines));
    writer.requestStop();
    writer.join();
}
BENCHMARK(BM_LogLinesThroughWriter)->Arg(64)->Arg(1024)->UseRealTime()->Unit(benchmark::kMillisecond);

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU use of an idle server (logic loop, console reader, log writer) over
// ten seconds, as a percentage of one core.
void BM_IdleServerCpu(benchmark::State& state)
{
    BenchServerFolder dir("server", kServerScript, nullptr);
    ServerThread server;
    ServerOptions options;
    options.consoleFd = consoleThatNeverSpeaks();
    server.start(dir.folder(), options);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall0;
        const double cpu = processCpuSeconds() - cpu0;
        state.SetIterationTime(wall.count());
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall.count();
    }
    server.stop();
    close(options.consoleFd);
}
BENCHMARK(BM_IdleServerCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
