// Per-frame costs of the core runtime: a scheduler tick over many
// animatables, event delivery, and tweens driven by the scheduler.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/QXAnimatable.h"
#include "core/QXEventDispatcher.h"
#include "core/QXFunctionCall.h"
#include "core/QXScheduler.h"
#include "core/QXTween.h"

namespace {

// One addition per tick keeps the callback tiny, so the figure is mostly the scheduler's own walk.
class Counter : public QXAnimatable {
public:
    void advance(float ms) override { total += ms; }
    float total = 0.0f;
};

struct Sink {
    void on(void* event)
    {
        // Keeps the compiler from treating the event pointer as unused.
        benchmark::DoNotOptimize(event);
        ++calls;
    }
    long calls = 0;
};

// A tween target with a single value: reads and writes ignore which property is asked for and go
// to x.
class Movable : public QXObject {
public:
    // Only the first character is compared, which is enough because the tween benchmark pushes
    // just "x".
    bool hasTweenProp(const QXTweenProp::Prop* prop) override { return prop->name[0] == 'x'; }
    float getTweenProp(const QXTweenProp::Prop*) override { return x; }
    void setTweenProp(const QXTweenProp::Prop*, float value) override { x = value; }
    float x = 0.0f;
};

// Turns a count per iteration into seconds per item. For 10,000 items, 100 iterations and 1 s, the
// rate is 1,000,000 items per second, and inverting it gives 1 microsecond.
benchmark::Counter perItem(double items)
{
    return benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SchedulerTickAnimatables(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QXScheduler scheduler;
    std::vector<std::unique_ptr<Counter>> objects;
    for (int i = 0; i < count; ++i) {
        objects.push_back(std::make_unique<Counter>());
        scheduler.addAnimatable(objects.back().get());
    }
    // An untimed tick of zero length takes the first walk over the new objects out of the figure
    // and leaves their totals at 0.
    scheduler.advance(0.0f);
    for (auto _ : state)
        scheduler.advance(16.0f);
    state.counters["per_animatable"] = perItem(count);
    objects.clear();
}
BENCHMARK(SchedulerTickAnimatables)->Arg(10000);

// Repeated calls that are not due: the walk's type test and time check only.
void SchedulerTickWaitingCalls(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QXScheduler scheduler;
    Sink sink;
    std::vector<QXFunctionCall*> calls;
    // The delay is 1,073,741,824 and the ticks below advance time by 0, so the calls stay pending
    // however many iterations run.
    for (int i = 0; i < count; ++i)
        calls.push_back(scheduler.repeatCall(QXFunction::fromMethod(&sink, &Sink::on), 1 << 30, 0, nullptr));
    scheduler.advance(0.0f);
    for (auto _ : state)
        scheduler.advance(0.0f);
    state.counters["per_animatable"] = perItem(count);
    // The benchmark deletes the calls itself, while the scheduler still exists.
    for (QXFunctionCall* call : calls)
        delete call;
}
BENCHMARK(SchedulerTickWaitingCalls)->Arg(10000);

void DispatchToListeners(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QXScheduler scheduler;
    QXEventDispatcher dispatcher;
    // Sized once and not grown afterwards, because the listeners are bound to the addresses of its
    // elements.
    std::vector<Sink> sinks(static_cast<std::size_t>(count));
    for (Sink& sink : sinks)
        dispatcher.addEventListener(QXEvent::ENTER_FRAME, QXFunction::fromMethod(&sink, &Sink::on));
    scheduler.advance(0.0f);  // listeners become live
    QXEvent event(&dispatcher, QXEvent::ENTER_FRAME);
    for (auto _ : state)
        dispatcher.dispatch(&event);
    state.counters["per_listener_call"] = perItem(count);
}
// With one listener the figure carries the whole fixed cost of a dispatch; with 100 that cost is
// spread thin, so comparing the sizes separates the two.
BENCHMARK(DispatchToListeners)->Arg(1)->Arg(10)->Arg(100);

void TweenAdvance(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QXScheduler scheduler;
    // The tweens keep working on these elements by address, so the vector must not be resized
    // while they run.
    std::vector<Movable> targets(static_cast<std::size_t>(count));
    QXTweenProp props;
    props.push("x", 1000.0f, QXTween::TYPE_LINEAR, nullptr);
    for (Movable& target : targets)
        QXTween::fromPool()->start(&target, &props, 1.0e9f);  // never ends during the run
    scheduler.advance(0.0f);
    for (auto _ : state)
        scheduler.advance(1.0f);
    state.counters["per_tween"] = perItem(count);
    // Tweens are disposed while their targets are alive, then the scheduler gets one more tick
    // before the pool is drained.
    for (Movable& target : targets)
        QXTween::disposeTween(&target, nullptr);
    scheduler.advance(0.0f);
    QXTween::drainPool();
}
BENCHMARK(TweenAdvance)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
