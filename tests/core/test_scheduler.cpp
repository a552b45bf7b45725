#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/QXAnimatable.h"
#include "core/QXFunction.h"
#include "core/QXFunctionCall.h"
#include "core/QXScheduler.h"

namespace {

// Counts its advances and can run a hook inside one.
class Probe : public QXAnimatable {
public:
    void advance(float ms) override
    {
        advances.push_back(ms);
        if (onAdvance)
            onAdvance();
    }
    std::vector<float> advances;
    std::function<void()> onAdvance;
};

// Records the scheduler's running time at every firing.
struct FiringLog {
    void fire(void* arg)
    {
        times.push_back(QXScheduler::instance()->getRunningTime());
        args.push_back(arg);
        if (onFire)
            onFire();
    }
    std::vector<float> times;
    std::vector<void*> args;
    std::function<void()> onFire;
};

class SchedulerTest : public testing::Test {
protected:
    void ticks(int count, float ms)
    {
        for (int i = 0; i < count; ++i)
            scheduler.advance(ms);
    }
    QXFunction handlerFor(FiringLog& log) { return QXFunction::fromMethod(&log, &FiringLog::fire); }

    QXScheduler scheduler;
};

}  // namespace

TEST_F(SchedulerTest, ConstructionMakesTheInstanceAndDestructionClearsIt)
{
    EXPECT_EQ(QXScheduler::instance(), &scheduler);
    EXPECT_EQ(scheduler.getSpeed(), 1.0f);
    {
        QXScheduler other;
        EXPECT_EQ(QXScheduler::instance(), &other);
    }
    EXPECT_EQ(QXScheduler::instance(), nullptr);
}

TEST_F(SchedulerTest, RepeatedCallAccumulatesLatenessFromTheFiringTick)
{
    FiringLog log;
    int marker = 0;
    QXFunctionCall* call = scheduler.repeatCall(handlerFor(log), 100, 0, &marker);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->nextTimeMs, 100);
    ticks(13, 30.0f);  // up to 390 ms
    EXPECT_EQ(log.times, (std::vector<float>{120.0f, 240.0f, 360.0f}));
    EXPECT_EQ(log.args, (std::vector<void*>{&marker, &marker, &marker}));
    EXPECT_EQ(call->nextTimeMs, 460);
    EXPECT_TRUE(scheduler.hasAnimatable(call));

    scheduler.removeAnimatable(call);
    ticks(10, 30.0f);
    EXPECT_EQ(log.times.size(), 3u);
    EXPECT_FALSE(scheduler.hasAnimatable(call));
    delete call;  // removed before its count ran out: not the scheduler's to delete
}

TEST_F(SchedulerTest, CountedCallFiresExactlyItsCountThenIsDeleted)
{
    FiringLog log;
    const int baseline = QXFunctionCall::sType.liveCount;
    scheduler.repeatCall(handlerFor(log), 50, 2, nullptr);
    EXPECT_EQ(QXFunctionCall::sType.liveCount, baseline + 1);
    ticks(10, 30.0f);
    // Due at 50: first tick reaching it is 60; next due int(50 + 60) = 110 -> 120.
    EXPECT_EQ(log.times, (std::vector<float>{60.0f, 120.0f}));
    EXPECT_EQ(QXFunctionCall::sType.liveCount, baseline);
    EXPECT_EQ(scheduler.size(), 0);
}

TEST_F(SchedulerTest, ZeroDelayCallQueuedInsideATickFiresOnceInTheNext)
{
    FiringLog log;
    Probe probe;
    int tick = 0;
    probe.onAdvance = [&] {
        if (++tick == 2)
            scheduler.delayCall(handlerFor(log), 0, nullptr);
    };
    scheduler.addAnimatable(&probe);
    ticks(2, 10.0f);
    EXPECT_TRUE(log.times.empty());
    ticks(1, 10.0f);
    EXPECT_EQ(log.times, std::vector<float>{30.0f});
    ticks(3, 10.0f);
    EXPECT_EQ(log.times.size(), 1u);
    EXPECT_EQ(QXFunctionCall::sType.liveCount, 0);
    scheduler.removeAnimatable(&probe);
    ticks(1, 10.0f);
}

TEST_F(SchedulerTest, QueuedChangesApplyInOrderAtTheNextTick)
{
    Probe added, addedThenRemoved, removedThenAdded;
    scheduler.addAnimatable(&added);
    EXPECT_FALSE(scheduler.hasAnimatable(&added));
    scheduler.addAnimatable(&addedThenRemoved);
    scheduler.removeAnimatable(&addedThenRemoved);
    scheduler.addAnimatable(&removedThenAdded);
    scheduler.removeAnimatable(&removedThenAdded);
    scheduler.addAnimatable(&removedThenAdded);
    scheduler.addAnimatable(&added);  // twice: still once in the set
    scheduler.advance(16.0f);
    EXPECT_TRUE(scheduler.hasAnimatable(&added));
    EXPECT_FALSE(scheduler.hasAnimatable(&addedThenRemoved));
    EXPECT_TRUE(scheduler.hasAnimatable(&removedThenAdded));
    EXPECT_EQ(added.advances, std::vector<float>{16.0f});
    EXPECT_TRUE(addedThenRemoved.advances.empty());
    EXPECT_EQ(scheduler.size(), 2);
    EXPECT_EQ(scheduler.getElapsedTime(), 16.0f);
    EXPECT_EQ(scheduler.getRunningTime(), 16.0f);
}

// The walk follows the set through ticks of many changes, applied to the
// copy the walk keeps: every object in the set is advanced once a tick, in
// address order, and no other.
TEST_F(SchedulerTest, EachTickWalksTheSetInAddressOrderThroughItsChanges)
{
    std::vector<Probe> probes(64);
    std::vector<QXAnimatable*> order;
    for (Probe& p : probes)
        p.onAdvance = [&order, self = &p] { order.push_back(self); };
    // Each change in queue order: '+' adds the probe, '-' takes it away.
    struct Step {
        const char* what;
        std::vector<std::pair<char, int>> changes;
    };
    const Step steps[] = {
        {"a first batch", {{'+', 0}, {'+', 5}, {'+', 9}, {'+', 17}, {'+', 33}, {'+', 40}, {'+', 63}}},
        {"one added", {{'+', 12}}},
        {"one taken away", {{'-', 33}}},
        {"added and taken away in one tick", {{'+', 20}, {'+', 21}, {'-', 20}, {'-', 5}}},
        {"taken away and added back in one tick", {{'-', 9}, {'+', 9}}},
        {"nothing", {}},
        {"many at once",
         {{'+', 1}, {'+', 2}, {'+', 3}, {'+', 4}, {'-', 0}, {'+', 50}, {'+', 51}, {'-', 63}, {'-', 40}, {'+', 30}}},
    };
    std::vector<bool> listed(probes.size(), false);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const auto& [sign, i] : step.changes) {
            if (sign == '+')
                scheduler.addAnimatable(&probes[i]);
            else
                scheduler.removeAnimatable(&probes[i]);
            listed[i] = sign == '+';
        }
        order.clear();
        scheduler.advance(16.0f);
        std::vector<QXAnimatable*> expected;
        for (size_t i = 0; i < probes.size(); ++i) {
            if (listed[i])
                expected.push_back(&probes[i]);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(order, expected);
        EXPECT_EQ(scheduler.size(), static_cast<int>(expected.size()));
    }
}

TEST_F(SchedulerTest, AnimatableAddedDuringATickIsFirstAdvancedInTheNext)
{
    Probe parent, child;
    parent.onAdvance = [&] {
        if (parent.advances.size() == 1)
            scheduler.addAnimatable(&child);
    };
    scheduler.addAnimatable(&parent);
    scheduler.advance(10.0f);
    EXPECT_TRUE(child.advances.empty());
    scheduler.advance(20.0f);
    EXPECT_EQ(child.advances, std::vector<float>{20.0f});
}

TEST_F(SchedulerTest, ZeroMillisecondTicksStillAdvanceAndFireDueCalls)
{
    Probe probe;
    FiringLog log;
    scheduler.addAnimatable(&probe);
    scheduler.delayCall(handlerFor(log), 0, nullptr);
    scheduler.advance(0.0f);
    scheduler.advance(0.0f);
    EXPECT_EQ(probe.advances, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(log.times, std::vector<float>{0.0f});
}

TEST_F(SchedulerTest, CallWithoutHandlerKeepsTimingAndCount)
{
    const int baseline = QXFunctionCall::sType.liveCount;
    scheduler.repeatCall(QXFunction(), 10, 2, nullptr);
    ticks(2, 10.0f);
    EXPECT_EQ(QXFunctionCall::sType.liveCount, baseline);
}

TEST_F(SchedulerTest, RefreshRestartsTheTimerFromNow)
{
    FiringLog log;
    QXFunctionCall* call = scheduler.repeatCall(handlerFor(log), 100, 0, nullptr);
    ticks(3, 30.0f);  // 90
    call->refresh();
    EXPECT_EQ(call->nextTimeMs, 190);
    ticks(4, 30.0f);  // 210
    EXPECT_EQ(log.times, std::vector<float>{210.0f});
    scheduler.removeAnimatable(call);
    scheduler.advance(0.0f);
    delete call;
}

// A call deleted while still in the set, or while only queued, must never be
// touched again by the scheduler (AddressSanitizer reports any such use).
TEST_F(SchedulerTest, DeletedAnimatablesAreForgottenNotTouched)
{
    FiringLog log;
    QXFunctionCall* queued = scheduler.repeatCall(handlerFor(log), 0, 0, nullptr);
    delete queued;
    EXPECT_EQ(scheduler.pendingSize(), 0);

    QXFunctionCall* live = scheduler.repeatCall(handlerFor(log), 0, 0, nullptr);
    scheduler.advance(10.0f);
    EXPECT_EQ(log.times.size(), 1u);
    delete live;
    EXPECT_FALSE(scheduler.hasAnimatable(live));
    scheduler.advance(10.0f);
    EXPECT_EQ(log.times.size(), 1u);
}

// Forgetting drops only the changes queued before it: an object made later
// at the same address keeps what it queues, in order.
TEST_F(SchedulerTest, ChangesQueuedAfterAForgetAtTheSameAddressStillApply)
{
    Probe probe;
    Probe other;
    scheduler.addAnimatable(&probe);
    scheduler.addAnimatable(&other);
    scheduler.forget(&probe);
    EXPECT_EQ(scheduler.pendingSize(), 1);
    scheduler.addAnimatable(&probe);  // the address taken again
    scheduler.removeAnimatable(&other);
    scheduler.addAnimatable(&other);
    EXPECT_EQ(scheduler.pendingSize(), 4);
    scheduler.advance(5.0f);
    EXPECT_TRUE(scheduler.hasAnimatable(&probe));
    EXPECT_TRUE(scheduler.hasAnimatable(&other));
    EXPECT_EQ(probe.advances, std::vector<float>{5.0f});

    scheduler.removeAnimatable(&probe);
    scheduler.forget(&probe);
    scheduler.forget(&other);
    EXPECT_EQ(scheduler.pendingSize(), 0);
    scheduler.advance(5.0f);
    EXPECT_FALSE(scheduler.hasAnimatable(&probe));
    EXPECT_FALSE(scheduler.hasAnimatable(&other));
    EXPECT_EQ(probe.advances.size(), 1u);
    EXPECT_EQ(other.advances.size(), 1u);
}

TEST_F(SchedulerTest, AnimatableDeletedByAnotherDuringTheWalkIsSkipped)
{
    auto* first = new Probe();
    auto* second = new Probe();
    int advancesOfVictim = 0;
    // Whichever comes first in address order deletes the other.
    Probe* low = first < second ? first : second;
    Probe* high = first < second ? second : first;
    low->onAdvance = [&] {
        if (high) {
            advancesOfVictim = static_cast<int>(high->advances.size());
            delete high;
            high = nullptr;
        }
    };
    scheduler.addAnimatable(first);
    scheduler.addAnimatable(second);
    scheduler.advance(5.0f);
    EXPECT_EQ(advancesOfVictim, 0);
    EXPECT_EQ(scheduler.size(), 1);
    scheduler.removeAnimatable(low);
    scheduler.advance(5.0f);
    delete low;
}

TEST_F(SchedulerTest, TwoLaterAnimatablesDeletedInOneAdvanceAreBothSkipped)
{
    // In address order: the deleter, then the two victims, then a bystander.
    // The deleter removes the third one first and then the second, so the
    // walk must still find the second after the third was already dropped.
    std::vector<Probe*> probes;
    for (int i = 0; i < 4; ++i)
        probes.push_back(new Probe());
    std::sort(probes.begin(), probes.end());
    Probe* deleter = probes[0];
    Probe* second = probes[1];
    Probe* third = probes[2];
    Probe* bystander = probes[3];
    int deletions = 0;
    deleter->onAdvance = [&] {
        if (deletions++ == 0) {
            scheduler.removeAnimatable(third);
            delete third;
            scheduler.removeAnimatable(second);
            delete second;
        }
    };
    for (Probe* probe : probes)
        scheduler.addAnimatable(probe);
    scheduler.advance(5.0f);
    EXPECT_EQ(bystander->advances.size(), 1u);
    scheduler.advance(5.0f);
    EXPECT_EQ(scheduler.size(), 2);
    EXPECT_EQ(bystander->advances.size(), 2u);
    delete deleter;
    delete bystander;
}

TEST_F(SchedulerTest, SchedulerDeletionOfACallIsVisibleToTheDestroyHook)
{
    std::vector<QXObject*> destroyed;
    const int observer =
        QXObject::destroyObservers().add([&destroyed](QXObject* object) { destroyed.push_back(object); });
    FiringLog log;
    QXFunctionCall* call = scheduler.delayCall(handlerFor(log), 10, nullptr);
    ticks(2, 10.0f);
    QXObject::destroyObservers().remove(observer);
    // Told when it dies and again as its destructor ends (a listener its
    // destructor tells may have reached it meanwhile); nothing else is told.
    ASSERT_FALSE(destroyed.empty());
    for (QXObject* object : destroyed)
        EXPECT_EQ(object, call);
}

// One script number that is not finite must not stop the clock for the rest
// of the run: a NaN running time would make every call due on every tick.
TEST_F(SchedulerTest, SpeedsAndTicksThatAreNotFiniteLeaveTheClockFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float refused : {nan, inf, -inf}) {
        scheduler.setSpeed(2.0f);
        scheduler.setSpeed(refused);
        EXPECT_EQ(scheduler.getSpeed(), 2.0f) << refused;
    }

    FiringLog log;
    scheduler.delayCall(handlerFor(log), 50, nullptr);
    for (float tick : {nan, inf, -inf}) {
        scheduler.advance(tick);
        EXPECT_EQ(scheduler.getElapsedTime(), 0.0f) << tick;
        EXPECT_EQ(scheduler.getRunningTime(), 0.0f) << tick;
    }
    EXPECT_TRUE(log.times.empty());
    ticks(2, 30.0f);
    EXPECT_EQ(log.times, (std::vector<float>{60.0f}));
}

// A speed far past any game's, set for a few frames, must leave a clock that
// works once a usual speed follows: the running time still moves by the
// frames' milliseconds and a delayed call waits its delay.
TEST_F(SchedulerTest, AHugeSpeedLeavesAClockThatRunsAgainAtAUsualSpeed)
{
    for (float huge : {2147483648.0f, -2147483648.0f, 3.0e38f}) {
        scheduler.setSpeed(huge);
        EXPECT_EQ(std::fabs(scheduler.getSpeed()), QXScheduler::kMaxSpeed) << huge;
        // The stage scales each frame's milliseconds by the speed.
        for (int i = 0; i < 4; ++i)
            scheduler.advance(16.0f * scheduler.getSpeed());
        scheduler.setSpeed(1.0f);
        const float before = scheduler.getRunningTime();
        FiringLog log;
        scheduler.delayCall(handlerFor(log), 100, nullptr);
        ticks(4, 16.0f);
        EXPECT_FLOAT_EQ(scheduler.getRunningTime() - before, 64.0f) << huge;
        EXPECT_TRUE(log.times.empty()) << huge;
        ticks(3, 16.0f);
        EXPECT_EQ(log.times.size(), 1u) << huge;
    }
}

// A game left running for days: the clock still adds each frame's step, and
// timed calls still fire on time (a float clock stopped adding 16 ms past
// about three days, and due times past the int range fired every tick).
TEST_F(SchedulerTest, ALongSessionStillAdvancesTheClockAndFiresCallsOnTime)
{
    // Three days, six days, a hundred days of milliseconds.
    for (double start : {268435456.0, 536870912.0, 8640000000.0}) {
        QXScheduler fresh;
        fresh.runningTime = start;
        std::vector<double> times;
        struct Log {
            std::vector<double>* times;
            void fire(void*) { times->push_back(QXScheduler::instance()->getRunningTime()); }
        } log{&times};
        QXFunctionCall* repeat = fresh.repeatCall(QXFunction::fromMethod(&log, &Log::fire), 100, 0, nullptr);
        ASSERT_NE(repeat, nullptr);
        for (int i = 0; i < 20; ++i)
            fresh.advance(16.0f);
        EXPECT_DOUBLE_EQ(fresh.getRunningTime() - start, 320.0) << start;
        // Due at 100 and fired at the first tick past it, at 112; then at
        // 224, the next due at 324.
        ASSERT_EQ(times.size(), 2u) << start;
        EXPECT_DOUBLE_EQ(times[0] - start, 112.0) << start;
        EXPECT_DOUBLE_EQ(times[1] - start, 224.0) << start;
        EXPECT_EQ(repeat->nextTimeMs, static_cast<int64_t>(start) + 324) << start;
        fresh.removeAnimatable(repeat);
        fresh.advance(0.0f);
        delete repeat;  // an endless call: never the scheduler's to delete
    }
}

// Work a tick runs reaches scripts, and a script can reach the frame's work
// again (a stage drawn as an object once ran a whole frame inside the one
// drawing it). A tick asked for inside a tick does nothing: a delayed call
// fires once, and the outer walk never touches the call the inner one would
// have freed after that firing.
TEST_F(SchedulerTest, ATickInsideATickDoesNothing)
{
    FiringLog log;
    Probe probe;
    int inner = 0;
    // Once each, so that the code before the refusal ends at all.
    log.onFire = [&] {
        EXPECT_TRUE(scheduler.isAdvancing());
        if (inner++ == 0)
            scheduler.advance(10.0f);
    };
    bool probed = false;
    probe.onAdvance = [&] {
        if (!probed) {
            probed = true;
            scheduler.advance(10.0f);
        }
    };
    scheduler.delayCall(handlerFor(log), 0, nullptr);
    scheduler.addAnimatable(&probe);
    ticks(1, 10.0f);
    EXPECT_EQ(log.times, std::vector<float>{10.0f}) << "fired once, in the outer tick";
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(probe.advances, std::vector<float>{10.0f});
    EXPECT_EQ(scheduler.getRunningTime(), 10.0f) << "the inner ticks moved no clock";
    EXPECT_FALSE(scheduler.isAdvancing());
    EXPECT_EQ(QXFunctionCall::sType.liveCount, 0);
    ticks(1, 10.0f);
    EXPECT_EQ(log.times.size(), 1u);
    EXPECT_EQ(probe.advances.size(), 2u);
    scheduler.removeAnimatable(&probe);
    ticks(1, 10.0f);
}
