#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/QXScheduler.h"
#include "core/QXTween.h"

namespace {

// An object whose tweenable properties are a name-to-value table.
class Target : public QXObject {
public:
    bool hasTweenProp(const QXTweenProp::Prop* prop) override { return values.count(prop->name) != 0; }
    float getTweenProp(const QXTweenProp::Prop* prop) override { return values[prop->name]; }
    void setTweenProp(const QXTweenProp::Prop* prop, float value) override
    {
        values[prop->name] = value;
        sets[prop->name].push_back(value);
    }
    std::map<std::string, float> values;
    std::map<std::string, std::vector<float>> sets;
};

struct CallbackLog {
    void complete(void* arg)
    {
        completions.push_back(static_cast<QXTween*>(arg));
        completedAt = QXScheduler::instance()->getRunningTime();
    }
    void update(void* arg) { updates.push_back(static_cast<QXTween*>(arg)); }
    std::vector<QXTween*> completions;
    std::vector<QXTween*> updates;
    float completedAt = -1.0f;
};

class TweenTest : public testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(QXTween::activeList().empty());
        QXTween::drainPool();
    }
    void ticks(int count, float ms)
    {
        for (int i = 0; i < count; ++i)
            scheduler.advance(ms);
    }
    QXFunction onComplete() { return QXFunction::fromMethod(&log, &CallbackLog::complete); }
    QXFunction onUpdate() { return QXFunction::fromMethod(&log, &CallbackLog::update); }
    // The pool holds the tween once, so two later users get two tweens.
    static void expectPooledOnce(QXTween* tween)
    {
        EXPECT_EQ(std::count(QXTween::freeList().begin(), QXTween::freeList().end(), tween), 1);
        QXTween* first = QXTween::fromPool();
        QXTween* second = QXTween::fromPool();
        EXPECT_NE(first, second);
        first->pushPool();
        second->pushPool();
    }

    QXScheduler scheduler;
    Target target;
    CallbackLog log;
};

struct CurveCase {
    const char* label;
    int type;
    float from;
    float value;
    float duration;
    float tickMs;
    std::vector<float> expected;  // one value per tick, the last is the end value
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const CurveCase& c, std::ostream* os)
{
    *os << c.label;
}

double sine(double t, double d)
{
    return std::sin(t * 3.1415927 / d);
}

const CurveCase kCurves[] = {
    {"linear", QXTween::TYPE_LINEAR, 0, 100, 2, 500, {25, 50, 75, 100}},
    {"linear down", QXTween::TYPE_LINEAR, 10, -10, 1, 250, {5, 0, -5, -10}},
    {"speedup", QXTween::TYPE_SPEEDUP, 0, 100, 2, 500, {6.25f, 25, 56.25f, 100}},
    {"speeddown", QXTween::TYPE_SPEEDDOWN, 0, 100, 4, 1000, {50, 50 * std::sqrt(2.0f), 50 * std::sqrt(3.0f), 100}},
    {"sine",
     QXTween::TYPE_SINE,
     0,
     10,
     1,
     250,
     {static_cast<float>(10 * sine(0.25, 1)), 10, static_cast<float>(10 * sine(0.75, 1)), 0}},
    {"change", QXTween::TYPE_CHANGE, 3, 5, 2, 500, {5.5f, 8, 10.5f, 13}},
    {"target", QXTween::TYPE_TARGET, 0, 0, 2, 500, {10, 20, 30, 40}},
};

}  // namespace

class TweenCurveTest : public TweenTest, public testing::WithParamInterface<CurveCase> {};

TEST_P(TweenCurveTest, ValuesAtFixedTicks)
{
    const CurveCase& c = GetParam();
    Target source;
    source.values["x"] = 40;
    target.values["x"] = c.from;
    QXTweenProp props;
    props.push("x", c.value, c.type, &source);

    QXTween* tween = QXTween::fromPool();
    tween->start(&target, &props, c.duration, onComplete(), onUpdate());
    EXPECT_TRUE(target.sets["x"].empty());  // nothing changes before the next tick
    ticks(static_cast<int>(c.expected.size()), c.tickMs);

    const std::vector<float>& got = target.sets["x"];
    ASSERT_EQ(got.size(), c.expected.size()) << c.label;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], c.expected[i], 1e-4f) << c.label << " tick " << i;
    EXPECT_EQ(got.back(), c.expected.back()) << c.label << ": the end value is exact";
    ASSERT_EQ(log.completions.size(), 1u);
    EXPECT_EQ(log.completions[0], tween);
    EXPECT_EQ(log.updates.size(), c.expected.size() - 1);
    EXPECT_EQ(tween->getTarget(), nullptr);
    EXPECT_EQ(QXTween::freeList().back(), tween);

    ticks(2, c.tickMs);
    EXPECT_EQ(target.sets["x"].size(), c.expected.size());
    EXPECT_EQ(scheduler.size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Curves, TweenCurveTest, testing::ValuesIn(kCurves),
                         [](const testing::TestParamInfo<CurveCase>& info) {
                             std::string name = info.param.label;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

TEST_F(TweenTest, TargetCurveFollowsAMovingSource)
{
    Target source;
    source.values["alpha"] = 1;
    target.values["alpha"] = 0;
    QXTweenProp props;
    props.push("alpha", 0, QXTween::TYPE_TARGET, &source);
    QXTween::fromPool()->start(&target, &props, 1.0f);
    ticks(1, 500);
    EXPECT_FLOAT_EQ(target.values["alpha"], 0.5f);
    source.values["alpha"] = 0.2f;
    ticks(1, 500);
    EXPECT_FLOAT_EQ(target.values["alpha"], 0.2f);
}

TEST_F(TweenTest, PropsAreStartedInPlaceAndUnknownOrUnchangedOnesDropped)
{
    target.values = {{"x", 5}, {"y", 7}, {"alpha", 1}};
    QXTweenProp props;
    props.push("x", 15, QXTween::TYPE_LINEAR, nullptr);
    props.push("nope", 3, QXTween::TYPE_LINEAR, nullptr);
    props.push("y", 7, QXTween::TYPE_LINEAR, nullptr);      // already there
    props.push("alpha", 0, QXTween::TYPE_CHANGE, nullptr);  // no change per second
    QXTween tween;
    tween.start(&target, &props, 2.0f);
    ASSERT_EQ(tween.getProps().size(), 1u);
    EXPECT_EQ(tween.getProps()[0].name, "x");
    EXPECT_EQ(props.get(0)->start, 5);
    EXPECT_EQ(props.get(0)->rate, 5);
    ticks(4, 500);
    EXPECT_EQ(target.values["x"], 15);
    EXPECT_EQ(target.values["y"], 7);
    EXPECT_TRUE(target.sets["y"].empty());
    ticks(1, 500);
    EXPECT_FALSE(scheduler.hasAnimatable(&tween));
}

TEST_F(TweenTest, NothingToDoSendsAPooledTweenStraightBack)
{
    target.values["x"] = 4;
    QXTweenProp props;
    props.push("x", 4, QXTween::TYPE_LINEAR, nullptr);
    QXTween* tween = QXTween::fromPool();
    EXPECT_EQ(QXTween::activeList().size(), 1u);
    tween->start(&target, &props, 1.0f);
    EXPECT_TRUE(QXTween::activeList().empty());
    EXPECT_EQ(scheduler.pendingSize(), 0);
    EXPECT_EQ(QXTween::fromPool(), tween);
    tween->pushPool();
}

TEST_F(TweenTest, CallbackOnlyTweenCompletesAfterItsDuration)
{
    QXTween* tween = QXTween::fromPool();
    tween->start(&target, nullptr, 0.1f, onComplete());
    ticks(3, 30);
    EXPECT_TRUE(log.completions.empty());
    ticks(3, 30);
    ASSERT_EQ(log.completions.size(), 1u);
    EXPECT_EQ(log.completedAt, 120.0f);
}

TEST_F(TweenTest, DisposeTweenStopsTaggedOrAllTweensOfAnObject)
{
    target.values = {{"x", 0}, {"y", 0}};
    Target other;
    other.values["x"] = 0;
    int tagA = 0, tagB = 0;
    QXTweenProp px, py;
    px.push("x", 100, QXTween::TYPE_LINEAR, nullptr);
    py.push("y", 100, QXTween::TYPE_LINEAR, nullptr);
    QXTween::fromPool()->start(&target, &px, 1.0f, onComplete(), QXFunction(), &tagA);
    QXTween::fromPool()->start(&target, &py, 1.0f, onComplete(), QXFunction(), &tagB);
    QXTween::fromPool()->start(&other, &px, 1.0f, onComplete());
    ticks(1, 250);

    QXTween::disposeTween(&target, &tagA);
    EXPECT_EQ(QXTween::activeList().size(), 2u);
    ticks(1, 250);
    EXPECT_EQ(target.values["x"], 25);  // stopped where it was
    EXPECT_EQ(target.values["y"], 50);

    QXTween::disposeTween(&target, nullptr);
    EXPECT_EQ(QXTween::activeList().size(), 1u);
    ticks(4, 250);
    EXPECT_EQ(target.values["y"], 50);
    EXPECT_EQ(other.values["x"], 100);
    EXPECT_EQ(log.completions.size(), 1u);  // only the other object's tween
}

TEST_F(TweenTest, DisposeTweenFromOnCompleteReturnsTheTweenToThePoolOnce)
{
    target.values["x"] = 0;
    QXTweenProp px;
    px.push("x", 10, QXTween::TYPE_LINEAR, nullptr);
    struct Stopper {
        QXObject* object;
        void done(void*) { QXTween::disposeTween(object, nullptr); }
    } stopper{&target};
    QXTween* tween = QXTween::fromPool();
    tween->start(&target, &px, 1.0f, QXFunction::fromMethod(&stopper, &Stopper::done));
    ticks(2, 500);
    EXPECT_EQ(target.values["x"], 10);
    expectPooledOnce(tween);
}

// A script may hand a tween back twice: it still goes to one user only, and
// a drained pool deletes it once.
TEST_F(TweenTest, ATweenHandedBackTwiceIsPooledOnce)
{
    QXTween* tween = QXTween::fromPool();
    tween->pushPool();
    tween->pushPool();
    expectPooledOnce(tween);
}

TEST_F(TweenTest, RestartFromOnCompleteRunsAgain)
{
    target.values["x"] = 0;
    QXTweenProp there, back;
    there.push("x", 10, QXTween::TYPE_LINEAR, nullptr);
    back.push("x", 0, QXTween::TYPE_LINEAR, nullptr);
    QXTween tween;
    struct Restarter {
        QXTween* tween;
        Target* target;
        QXTweenProp* back;
        int runs = 0;
        void done(void*)
        {
            if (++runs == 1)
                tween->start(target, back, 1.0f, QXFunction::fromMethod(this, &Restarter::done));
        }
    } restarter{&tween, &target, &back};
    tween.start(&target, &there, 1.0f, QXFunction::fromMethod(&restarter, &Restarter::done));
    ticks(2, 500);
    EXPECT_EQ(target.values["x"], 10);
    EXPECT_EQ(restarter.runs, 1);
    EXPECT_EQ(tween.getTarget(), &target);
    ticks(2, 500);
    EXPECT_EQ(target.values["x"], 0);
    EXPECT_EQ(restarter.runs, 2);
    ticks(1, 500);
    EXPECT_EQ(target.values["x"], 0);
    EXPECT_FALSE(scheduler.hasAnimatable(&tween));
}

// Times that are not finite and end values that are not finite never reach
// the target: a tween over such a time ends at its next tick as one of no
// time does (final values, onComplete, back to the pool), and such a prop is
// left out while the others run. Either used to write NaN into the target,
// and a NaN or endless time left the tween in the scheduler for good.
TEST_F(TweenTest, NumbersThatAreNotFiniteNeverReachTheTarget)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const struct {
        const char* what;
        float seconds;
        int type;
        float value;
        std::vector<float> xs;  // x after each tick of 500 ms
    } cases[] = {
        {"NaN time", nan, QXTween::TYPE_LINEAR, 10, {10}},
        {"endless time", inf, QXTween::TYPE_LINEAR, 10, {10}},
        {"NaN time, change per second", nan, QXTween::TYPE_CHANGE, 5, {2}},
        {"NaN end", 1.0f, QXTween::TYPE_LINEAR, nan, {2, 2}},
        {"endless end", 1.0f, QXTween::TYPE_SPEEDUP, -inf, {2, 2}},
        {"NaN change per second", 1.0f, QXTween::TYPE_CHANGE, nan, {2, 2}},
        {"NaN end, unknown curve", 1.0f, 9, nan, {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        target.values = {{"x", 2}, {"y", 0}};
        target.sets.clear();
        log.completions.clear();
        QXTweenProp props;
        props.push("x", c.value, c.type, nullptr);
        props.push("y", 4, QXTween::TYPE_LINEAR, nullptr);
        QXTween* tween = QXTween::fromPool();
        tween->start(&target, &props, c.seconds, onComplete());
        for (float x : c.xs) {
            ticks(1, 500);
            EXPECT_EQ(target.values["x"], x);
        }
        EXPECT_EQ(target.values["y"], 4);
        EXPECT_EQ(log.completions.size(), 1u);
        EXPECT_EQ(tween->getTarget(), nullptr);
        ticks(1, 500);
        EXPECT_EQ(scheduler.size(), 0) << "the tween left the scheduler";
    }
}

// A tween that leaves the pool's active list (finishing, or stopped by
// disposeTween) costs the same however many pooled tweens run: n tweens on
// n objects, and 4n, all ending in one tick, then stopped one object at a
// time. Each finished tween searched the active and the free list, and
// each disposeTween walked the whole active list.
TEST_F(TweenTest, PoolWorkCostsTheSameHoweverManyTweensRun)
{
    using Clock = std::chrono::steady_clock;
    struct Dot : QXObject {
        bool hasTweenProp(const QXTweenProp::Prop*) override { return true; }
        float getTweenProp(const QXTweenProp::Prop*) override { return x; }
        void setTweenProp(const QXTweenProp::Prop*, float value) override { x = value; }
        float x = 0.0f;
    };
    QXTweenProp there, back;
    there.push("x", 1, QXTween::TYPE_LINEAR, nullptr);
    back.push("x", 0, QXTween::TYPE_LINEAR, nullptr);
    // The least seconds per tween over five rounds of: all n ending in one
    // tick, and n started again then stopped one object at a time.
    auto perTween = [&](int n) {
        double best[2] = {0.0, 0.0};
        for (int round = 0; round < 5; ++round) {
            std::vector<Dot> dots(static_cast<std::size_t>(n));
            for (Dot& dot : dots)
                QXTween::fromPool()->start(&dot, &there, 0.01f);
            Clock::time_point started = Clock::now();
            scheduler.advance(16);
            const double ending = std::chrono::duration<double>(Clock::now() - started).count();
            EXPECT_TRUE(QXTween::activeList().empty());
            for (Dot& dot : dots)
                QXTween::fromPool()->start(&dot, &back, 10.0f);
            scheduler.advance(16);
            EXPECT_EQ(QXTween::activeList().size(), dots.size());
            started = Clock::now();
            for (Dot& dot : dots)
                QXTween::disposeTween(&dot, nullptr);
            const double disposing = std::chrono::duration<double>(Clock::now() - started).count();
            EXPECT_TRUE(QXTween::activeList().empty());
            scheduler.advance(16);
            const double each[2] = {ending / n, disposing / n};
            for (int i = 0; i < 2; ++i)
                best[i] = round == 0 ? each[i] : std::min(best[i], each[i]);
        }
        return std::vector<double>(best, best + 2);
    };
    const std::vector<double> small = perTween(1000), large = perTween(4000);
    const char* what[] = {"ending in one tick", "disposeTween"};
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(large[i], 2.5 * small[i] + 1e-7)
            << what[i] << ": " << small[i] * 1e6 << " us a tween at 1000, " << large[i] * 1e6 << " us at 4000";
}

TEST_F(TweenTest, PooledTweensCountUnderAnimatable)
{
    const int before = QXAnimatable::sType.liveCount;
    QXTween* tween = QXTween::fromPool();
    EXPECT_EQ(tween->getType(), &QXAnimatable::sType);
    EXPECT_TRUE(tween->isPooled());
    EXPECT_EQ(QXAnimatable::sType.liveCount, before + 1);
    tween->pushPool();
    QXTween::drainPool();
    EXPECT_EQ(QXAnimatable::sType.liveCount, before);
}

TEST(QXTweenPropTest, ListOperations)
{
    QXTweenProp props;
    props.push("a", 1, QXTween::TYPE_LINEAR, nullptr);
    props.insert(0, "b", 2, QXTween::TYPE_SINE, nullptr);
    props.insert(5, "ignored", 0, 0, nullptr);
    ASSERT_EQ(props.size(), 2);
    EXPECT_EQ(props.front()->name, "b");
    EXPECT_EQ(props.back()->name, "a");
    EXPECT_EQ(props.get(2), nullptr);
    EXPECT_EQ(props.get(-1), nullptr);
    props.erase(0);
    EXPECT_EQ(props.get(0)->name, "a");
    props.pop();
    EXPECT_EQ(props.front(), nullptr);
}

TEST_F(TweenTest, DeletedTweenLeavesThePoolAndTheScheduler)
{
    target.values["x"] = 0;
    QXTweenProp props;
    props.push("x", 1, QXTween::TYPE_LINEAR, nullptr);
    QXTween* running = QXTween::fromPool();
    running->start(&target, &props, 1.0f);
    ticks(1, 100);
    delete running;
    EXPECT_TRUE(QXTween::activeList().empty());
    EXPECT_EQ(scheduler.size(), 0);
    ticks(1, 100);  // AddressSanitizer reports any touch of the deleted tween
    EXPECT_FLOAT_EQ(target.values["x"], 0.1f);
}

namespace {

// Where the target goes while its tween runs.
enum class TargetDeath { BeforeFirstTick, BetweenTicks, InOnUpdate, InItsOwnPropertySet, InTheLastTick };

struct LostTargetCase {
    const char* label;
    TargetDeath death;
    bool pooled;
};

void PrintTo(const LostTargetCase& c, std::ostream* os)
{
    *os << c.label;
}

// Deletes itself when told to while its "x" is set.
class DoomedTarget : public Target {
public:
    void setTweenProp(const QXTweenProp::Prop* prop, float value) override
    {
        Target::setTweenProp(prop, value);
        if (dieOnSet && prop->name == "x")
            delete this;
    }
    bool dieOnSet = false;
};

const LostTargetCase kLostTargets[] = {
    {"pooled_before_first_tick", TargetDeath::BeforeFirstTick, true},
    {"pooled_between_ticks", TargetDeath::BetweenTicks, true},
    {"pooled_in_onUpdate", TargetDeath::InOnUpdate, true},
    {"pooled_in_its_own_set", TargetDeath::InItsOwnPropertySet, true},
    {"pooled_in_the_last_tick", TargetDeath::InTheLastTick, true},
    {"owned_between_ticks", TargetDeath::BetweenTicks, false},
    {"owned_in_onUpdate", TargetDeath::InOnUpdate, false},
    {"owned_in_the_last_tick", TargetDeath::InTheLastTick, false},
};

}  // namespace

class TweenLostTargetTest : public TweenTest, public testing::WithParamInterface<LostTargetCase> {};

// A deleted target ends its tween at the next look: no call reaches the
// freed object (AddressSanitizer would report it), no callback runs, and a
// pooled tween goes back to the pool.
TEST_P(TweenLostTargetTest, TweenStopsWithoutTouchingTheDeletedTarget)
{
    const LostTargetCase& c = GetParam();
    auto* doomed = new DoomedTarget();
    doomed->values["x"] = 0;
    doomed->values["y"] = 0;
    QXTweenProp props;
    props.push("x", 100, QXTween::TYPE_LINEAR, nullptr);
    props.push("y", 100, QXTween::TYPE_LINEAR, nullptr);

    QXTween owned;
    QXTween* tween = c.pooled ? QXTween::fromPool() : &owned;
    struct Killer {
        DoomedTarget* victim = nullptr;
        int updates = 0;
        void update(void*)
        {
            ++updates;
            delete victim;
            victim = nullptr;
        }
    } killer;
    const bool killInUpdate = c.death == TargetDeath::InOnUpdate;
    if (killInUpdate)
        killer.victim = doomed;
    tween->start(doomed, &props, 1.0f, onComplete(),
                 killInUpdate ? QXFunction::fromMethod(&killer, &Killer::update) : onUpdate());

    switch (c.death) {
    case TargetDeath::BeforeFirstTick:
        delete doomed;
        break;
    case TargetDeath::BetweenTicks:
        ticks(1, 250);
        delete doomed;
        break;
    case TargetDeath::InOnUpdate:
        ticks(1, 250);
        EXPECT_EQ(killer.updates, 1);
        break;
    case TargetDeath::InItsOwnPropertySet:
        doomed->dieOnSet = true;
        ticks(1, 250);  // "x" is set, the target dies, "y" must not be touched
        EXPECT_TRUE(log.updates.empty());
        break;
    case TargetDeath::InTheLastTick:
        doomed->dieOnSet = true;
        ticks(1, 1000);  // the end: "x" takes its final value and kills the target
        break;
    }
    EXPECT_EQ(tween->getTarget(), nullptr);

    const std::size_t updatesBefore = log.updates.size();
    ticks(3, 250);
    EXPECT_EQ(log.updates.size(), updatesBefore);
    EXPECT_TRUE(log.completions.empty());
    EXPECT_EQ(killer.updates, killInUpdate ? 1 : 0);
    EXPECT_EQ(scheduler.size(), 0);
    EXPECT_TRUE(tween->getProps().empty());
    if (c.pooled) {
        ASSERT_FALSE(QXTween::freeList().empty());
        EXPECT_EQ(QXTween::freeList().back(), tween);
        EXPECT_EQ(std::count(QXTween::freeList().begin(), QXTween::freeList().end(), tween), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Deaths, TweenLostTargetTest, testing::ValuesIn(kLostTargets),
                         [](const testing::TestParamInfo<LostTargetCase>& info) { return info.param.label; });

TEST_F(TweenTest, DeletedSourceIsFollowedToItsLastValue)
{
    auto* source = new Target();
    source->values["x"] = 40;
    target.values["x"] = 0;
    QXTweenProp props;
    props.push("x", 0, QXTween::TYPE_TARGET, source);
    QXTween::fromPool()->start(&target, &props, 2.0f, onComplete());
    ticks(1, 500);
    EXPECT_FLOAT_EQ(target.values["x"], 10.0f);
    source->values["x"] = 80;  // read once more, then gone
    ticks(1, 500);
    EXPECT_FLOAT_EQ(target.values["x"], 40.0f);
    delete source;
    ticks(2, 500);
    EXPECT_EQ(target.sets["x"], (std::vector<float>{10, 40, 60, 80}));
    EXPECT_EQ(log.completions.size(), 1u);
    // The caller's list keeps a reference that now reads null.
    EXPECT_EQ(props.get(0)->source.get(), nullptr);
}

TEST_F(TweenTest, SourceDeletedBeforeTheFirstTickHoldsTheStart)
{
    auto* source = new Target();
    source->values["x"] = 40;
    target.values["x"] = 5;
    QXTweenProp props;
    props.push("x", 0, QXTween::TYPE_TARGET, source);
    QXTween::fromPool()->start(&target, &props, 1.0f);
    delete source;
    ticks(2, 500);
    EXPECT_EQ(target.sets["x"], (std::vector<float>{5, 5}));
}

namespace {

// An endless back-and-forth: each run starts the next from its completion
// callback with a tween from the pool, as the tour's pages animate their
// markers.
struct Chain {
    Chain() { marker.values["x"] = 0.0f; }
    Target marker;
    float seconds = 0.5f;
    // To the far end from wherever the marker stands, so that each run
    // moves it.
    void go(void* = nullptr)
    {
        QXTweenProp props;
        props.push("x", marker.values["x"] < 50.0f ? 100.0f : 0.0f, QXTween::TYPE_LINEAR, nullptr);
        QXTween::fromPool()->start(&marker, &props, seconds, QXFunction::fromMethod(this, &Chain::go));
    }
    // Stops the chain as a page leave does.
    void stop() { QXTween::disposeTween(&marker, nullptr); }
    QXTween* tween() const
    {
        for (QXTween* t : QXTween::activeList())
            if (t->getTarget() == &marker)
                return t;
        return nullptr;
    }
};

// Where a page change falls relative to the scheduler's ticks.
enum class FlipAt { BetweenTicks, InsideATick };

struct ChainFlipCase {
    const char* label;
    FlipAt at;
    int leavingChains;
    int enteringChains;
    // Ticks of the leaving page before the change, in ms of 50.
    int ticksBefore;
};

void PrintTo(const ChainFlipCase& c, std::ostream* os)
{
    *os << c.label;
}

const ChainFlipCase kChainFlips[] = {
    {"one_to_four_between_ticks", FlipAt::BetweenTicks, 1, 4, 3},
    {"four_to_one_between_ticks", FlipAt::BetweenTicks, 4, 1, 3},
    {"one_to_four_as_a_run_ends", FlipAt::BetweenTicks, 1, 4, 10},
    {"one_to_four_inside_a_tick", FlipAt::InsideATick, 1, 4, 3},
    {"four_to_four_inside_a_tick", FlipAt::InsideATick, 4, 4, 10},
};

}  // namespace

class TweenChainFlipTest : public TweenTest, public testing::WithParamInterface<ChainFlipCase> {};

// A page change stops one page's chains and starts the next page's in the
// same frame, and the next page takes the very tweens just stopped, whose
// removal from the scheduler is still queued: the new chains must run (each
// marker moves every tick, through several completions), no stopped tween
// stays handed out, and flipping back and forth never grows the pool beyond
// the most chains alive at once plus the one a completion takes before it
// gives its own back.
TEST_P(TweenChainFlipTest, ChainsStartedOnReusedTweensKeepRunning)
{
    const ChainFlipCase& c = GetParam();
    std::vector<Chain> leaving(c.leavingChains), entering(c.enteringChains);
    struct Flip {
        std::vector<Chain>* from;
        std::vector<Chain>* to;
        void run(void* = nullptr)
        {
            for (Chain& chain : *from)
                chain.stop();
            for (Chain& chain : *to)
                chain.go();
        }
    };
    // A plain (not pooled) tween whose completion makes the change from
    // inside the scheduler's walk.
    QXTween trigger;
    Target clock;
    const auto flip = [&](std::vector<Chain>& from, std::vector<Chain>& to) {
        Flip change{&from, &to};
        if (c.at == FlipAt::BetweenTicks) {
            change.run();
            return;
        }
        trigger.start(&clock, nullptr, 0.01f, QXFunction::fromMethod(&change, &Flip::run));
        scheduler.advance(50);  // queues the start
        scheduler.advance(50);  // completes: the change runs inside the walk
    };
    const std::size_t most = static_cast<std::size_t>(std::max(c.leavingChains, c.enteringChains)) + 1;

    for (Chain& chain : leaving)
        chain.go();
    for (int round = 0; round < 3; ++round) {
        ticks(c.ticksBefore, 50);
        flip(leaving, entering);
        ticks(1, 50);  // the queued changes apply
        for (int tick = 0; tick < 25; ++tick) {
            std::vector<float> before;
            for (Chain& chain : entering)
                before.push_back(chain.marker.values["x"]);
            ticks(1, 50);
            for (std::size_t i = 0; i < entering.size(); ++i) {
                ASSERT_NE(entering[i].marker.values["x"], before[i])
                    << "round " << round << ", tick " << tick << ": chain " << i << " is frozen";
                ASSERT_NE(entering[i].tween(), nullptr) << "round " << round << ", tick " << tick;
            }
        }
        EXPECT_EQ(QXTween::activeList().size(), entering.size());
        for (Chain& chain : leaving)
            EXPECT_EQ(chain.tween(), nullptr);
        EXPECT_LE(QXTween::activeList().size() + QXTween::freeList().size(), most);
        // And back, the other way round.
        std::swap(leaving, entering);
    }
    for (Chain& chain : leaving)
        chain.stop();
    for (Chain& chain : entering)
        chain.stop();
    ticks(1, 50);
    EXPECT_EQ(scheduler.size(), 0);
}

INSTANTIATE_TEST_SUITE_P(PageChanges, TweenChainFlipTest, testing::ValuesIn(kChainFlips),
                         [](const testing::TestParamInfo<ChainFlipCase>& info) { return info.param.label; });
