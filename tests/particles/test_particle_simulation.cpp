// The step clock, emission counting, the pool and the end of finite systems,
// driven through the scheduler frame by frame.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/QXObjEvent.h"
#include "particles/QXBoxEmitter.h"
#include "tests/particles/ParticleTestSupport.h"

using namespace particles_test;

namespace {

// Checks how a particle system advances when frames of known length are fed through a scheduler,
// with one test calling the update directly. Most tests build a small world, add a system from a
// shared helper, run frames, then read its clock, live count and pool. A zero mStepTime after a
// frame marks that the frame completed a step, and several tests rely on that reading. Counters
// hooked to the system's callbacks and play-out event record what happened inside a step. Traces
// compare whole runs through equality of the recorded lines.
struct TraceLine {
    int frame;
    int live;
    uint32_t positionBits;
};

bool operator==(const TraceLine& a, const TraceLine& b)
{
    return a.frame == b.frame && a.live == b.live && a.positionBits == b.positionBits;
}

// Frame number, live count and a hash of the live positions' bits for every
// frame that stepped.
std::vector<TraceLine> boxTrace(uint32_t seed)
{
    // Each run gets its own world, so the global generator is the one thing two runs share.
    // Seeding it before the system is built makes every later draw depend on the seed alone.
    ParticleWorld world;
    QXRandom::seed(seed);
    auto system = makeSystem(world, "box", 10, 1.0f);
    std::vector<TraceLine> trace;
    for (int frame = 1; frame <= 120; ++frame) {
        world.frame(kFrame60);
        // A frame that only accumulated time leaves a remainder here and is not recorded.
        if (system->mStepTime != 0.0f)
            continue;
        uint32_t hash = 2166136261u;
        for (int i = 0; i < system->getLiveCount(); ++i) {
            const QXVector3& p = system->getParticle(i)->position;
            for (float f : {p.x, p.y, p.z}) {
                uint32_t bits;
                // Copying the bits makes the comparison exact: even a last-digit difference or a
                // zero of the other sign changes the hash, which a tolerance would hide.
                std::memcpy(&bits, &f, sizeof bits);
                // Xor followed by multiply makes the result depend on order, so the same positions
                // in other slots hash differently. Unsigned overflow simply wraps.
                hash = (hash ^ bits) * 16777619u;
            }
        }
        trace.push_back({frame, system->getLiveCount(), hash});
    }
    return trace;
}

struct Counter {
    int calls = 0;
    void on(void*) { ++calls; }
    // The function is bound to this object's address, so a Counter must stay in place for as long
    // as calls can arrive.
    QXFunction fn() { return QXFunction::fromMethod(this, &Counter::on); }
};

}  // namespace

TEST(ParticleSimulation, BoxTraceStepsEverySecondFrameAtTenASecondAndRepeats)
{
    const std::vector<TraceLine> trace = boxTrace(7);
    ASSERT_EQ(trace.size(), 60u);
    for (size_t i = 0; i < trace.size(); ++i)
        EXPECT_EQ(trace[i].frame, static_cast<int>(2 * (i + 1)));
    // About one particle every third step, each living one second: ten
    // after the first second, and never above the quota.
    EXPECT_NEAR(trace[29].live, 10, 1);
    for (const TraceLine& line : trace)
        EXPECT_LE(line.live, 10);
    EXPECT_EQ(trace, boxTrace(7));
    // A different seed must change the trace; otherwise the equality above would also hold for a
    // system that ignored the generator.
    EXPECT_NE(trace, boxTrace(8));
}

TEST(ParticleSimulation, StepLengthFollowsTheFrameRate)
{
    struct Case {
        float ms;
        int frames;
        int steps;
    };
    // At 50 ms each frame completes a step, while at 60 frames a second two are needed, so 6
    // frames give 3. A single 500 ms frame is counted once. Each case has a fresh world, so no
    // leftover time carries over.
    for (const Case& c : {Case{50.0f, 20, 20}, Case{500.0f, 1, 1}, Case{kFrame60, 6, 3}}) {
        ParticleWorld world;
        auto system = makeSystem(world, "point", 10, 5.0f);
        int steps = 0;
        for (int i = 0; i < c.frames; ++i) {
            world.frame(c.ms);
            steps += system->mStepTime == 0.0f ? 1 : 0;
        }
        EXPECT_EQ(steps, c.steps) << c.ms;
    }
}

TEST(ParticleSimulation, FiniteSystemPlaysOutInTheFirstEmptyStepAfterItsDuration)
{
    ParticleWorld world;
    auto system = makeSystem(world, "box", 10, 1.0f);
    system->delayTime = 0.5f;
    system->durationTime = 1.0f;
    // Called once the delay and duration are set, as in the other test that changes the duration.
    system->initTotalParticles();
    Counter playout;
    system->addEventListener(QXObjEvent::OBJ_PLAYOUT, playout.fn());
    float emittedFirstAt = -1.0f;
    float lastEmitAt = -1.0f;
    float playoutAt = -1.0f;
    int liveBefore = 0;
    int previousLive = 0;
    // The limit of 400 frames, over six seconds, turns a missing event into a failed assertion
    // instead of an endless loop.
    for (int frame = 0; frame < 400 && playout.calls == 0; ++frame) {
        const int before = system->getLiveCount();
        world.frame(kFrame60);
        // Only a net rise is seen: a frame in which births equal deaths leaves the last emission
        // time as it was.
        if (system->getLiveCount() > before) {
            if (emittedFirstAt < 0)
                emittedFirstAt = system->mElapsed;
            lastEmitAt = system->mElapsed;
        }
        if (playout.calls) {
            playoutAt = system->mElapsed;
            // Read before previousLive is updated below, so it holds the count after the preceding
            // step. A value above zero there, with none left now, shows that the event came in the
            // very first empty step.
            liveBefore = previousLive;
        }
        if (system->mStepTime == 0.0f)
            previousLive = system->getLiveCount();
    }
    ASSERT_EQ(playout.calls, 1);
    // Emission may run from 0.5 to 0.5 + 1.0 = 1.5 seconds. The starting value of -1 fails this
    // check if nothing was ever emitted.
    EXPECT_GE(emittedFirstAt, 0.5f);
    EXPECT_LE(lastEmitAt, 1.5f);
    EXPECT_GT(playoutAt, 1.5f);
    EXPECT_EQ(system->getLiveCount(), 0);
    EXPECT_GT(liveBefore, 0);
    EXPECT_FALSE(system->isVisible());
    const float elapsed = system->mElapsed;
    for (int frame = 0; frame < 10; ++frame)
        world.frame(kFrame60);
    // Once played out, the clock stands still and the event does not repeat.
    EXPECT_EQ(system->mElapsed, elapsed);
    EXPECT_EQ(playout.calls, 1);
}

// A particle's creation or death may run a script that deletes the system:
// the step ends there.
TEST(ParticleSimulation, ASystemDeletedByItsParticleCallbackStopsStepping)
{
    ParticleWorld world;
    for (bool onCreate : {true, false}) {
        auto owned = makeSystem(world, "point", 5, 0.01f);
        owned->emitter->emission_force = true;
        Deleter deleter;
        // Ownership passes to the callback's side, so from here only the weak reference may be
        // used to ask whether the system still exists.
        deleter.target = owned.release();
        QXWeakRef<QXParticleSystem> alive(deleter.target);
        (onCreate ? alive->mOnParticleCreated : alive->mOnParticleDestroyed) = deleter.fn();
        for (int step = 0; step < 10 && alive; ++step) {
            // Filling the step time by hand makes the direct call due for a step without the
            // scheduler.
            alive->mStepTime = QXParticleSystem::kStepTime;
            alive->updateParticles(false);
        }
        EXPECT_FALSE(alive) << onCreate;
        // With a quota of 5 and forced emission, more callbacks could follow in the same step;
        // exactly one shows that the loop stopped after the deletion.
        EXPECT_EQ(deleter.calls, 1) << onCreate;
    }
}

TEST(ParticleSimulation, QuotaAboveThirtyNeverSteps)
{
    ParticleWorld world;
    // The two values straddle the limit: at 31 the clock stays at zero as well as the live count.
    for (int quota : {30, 31}) {
        auto system = makeSystem(world, "point", quota, 1.0f);
        for (int frame = 0; frame < 10; ++frame)
            world.frame(50.0f);
        EXPECT_EQ(system->mElapsed > 0.0f, quota == 30) << quota;
        EXPECT_EQ(system->getLiveCount() > 0, quota == 30) << quota;
    }
}

// A zero life range makes the default rate infinite, and an enormous rate
// outgrows what float subtraction can count down: both must end the step
// with at most the free quota created.
TEST(ParticleSimulation, DegenerateRatesEmitAtMostTheFreeQuota)
{
    struct Case {
        float life;
        float rate;
        bool force;
    };
    for (const Case& c : {Case{0.0f, 0.0f, false}, Case{1.0f, 1e30f, false}, Case{0.0f, 0.0f, true}}) {
        ParticleWorld world;
        auto system = makeSystem(world, "point", 10, c.life);
        system->emitter->emission_rate = c.rate;
        system->emitter->emission_force = c.force;
        Counter created;
        system->mOnParticleCreated = created.fn();
        for (int frame = 0; frame < 4; ++frame)
            world.frame(50.0f);
        // Zero-life particles free their slots within the step, so four steps can create 4 * 10 =
        // 40. With a life of one second none ends in 0.2 seconds, so the first ten fill the quota.
        EXPECT_LE(created.calls, c.life == 0.0f ? 40 : 10) << c.life << " " << c.rate;
        EXPECT_GT(created.calls, 0);
        EXPECT_LE(system->getLiveCount(), 10);
        EXPECT_TRUE(std::isfinite(system->emitter->mAccumulator));
        // The leftover must stay below quota plus one, so a huge rate cannot pile up a debt for
        // later steps.
        EXPECT_LT(system->emitter->mAccumulator, 11.0f);
    }
}

// Raising the quota of a running system must not write past its pool.
TEST(ParticleSimulation, RaisedQuotaGrowsThePool)
{
    ParticleWorld world;
    auto system = makeSystem(world, "box", 5, 10.0f);
    system->emitter->emission_force = true;
    // Forced emission fills the whole free quota in one step, and the ten-second life keeps deaths
    // out of the counts.
    world.frame(50.0f);
    ASSERT_EQ(system->getLiveCount(), 5);
    system->quota = 20;
    world.frame(50.0f);
    EXPECT_EQ(system->getLiveCount(), 20);
    EXPECT_EQ(system->getPoolSize(), 20);
    // Lowering the quota below the live count makes the free quota negative, 3 - 20 = -17. Nothing
    // may be created, and the particles already alive stay.
    system->quota = 3;
    world.frame(50.0f);
    EXPECT_EQ(system->getLiveCount(), 20);
}

TEST(ParticleSimulation, LifeZeroParticleIsCreatedAndEndsInOneStep)
{
    ParticleWorld world;
    auto system = makeSystem(world, "point", 10, 0.0f);
    // 30 a second over 0.05 seconds is 1.5, hence one whole particle in this step.
    system->emitter->emission_rate = 30.0f;
    Counter created, destroyed;
    system->mOnParticleCreated = created.fn();
    system->mOnParticleDestroyed = destroyed.fn();
    world.frame(50.0f);
    EXPECT_EQ(created.calls, 1);
    EXPECT_EQ(destroyed.calls, 1);
    EXPECT_EQ(system->getLiveCount(), 0);
}

TEST(ParticleSimulation, EmissionForeverRenewsInPlace)
{
    ParticleWorld world;
    auto system = makeSystem(world, "point", 3, 0.1f);
    system->emitter->emission_forever = true;
    system->emitter->emission_force = true;
    system->durationTime = 0.2f;
    system->initTotalParticles();
    // Two seconds is ten times the duration and twenty lifetimes. A finite system without renewal
    // would have emptied and hidden itself by then.
    for (int frame = 0; frame < 40; ++frame)
        world.frame(50.0f);
    EXPECT_EQ(system->getLiveCount(), 3);
    EXPECT_TRUE(system->isVisible());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(system->getParticle(i)->born);
}

TEST(ParticleSimulation, EndlessSystemTakesFreshRecordsUntilEverySlotHasOne)
{
    ParticleWorld world;
    auto system = makeSystem(world, "point", 4, 0.05f);
    system->emitter->emission_rate = 30.0f;
    std::vector<QXParticle*> seen;
    for (int frame = 0; frame < 12; ++frame) {
        world.frame(50.0f);
        for (int i = 0; i < system->getLiveCount(); ++i) {
            QXParticle* p = system->getParticle(i);
            // Records are told apart by address. At 1.5 a step, 12 steps ask for about 18
            // particles, yet only four addresses may appear, one for each slot of the quota.
            if (std::find(seen.begin(), seen.end(), p) == seen.end())
                seen.push_back(p);
        }
    }
    EXPECT_EQ(seen.size(), 4u);
}

TEST(ParticleSimulation, PausedOrHiddenSystemsStandStill)
{
    ParticleWorld world;
    auto system = makeSystem(world, "point", 10, 1.0f);
    system->pause();
    world.frame(100.0f);
    EXPECT_EQ(system->mElapsed, 0.0f);
    system->resume();
    // The parent is hidden, not the system itself, so visibility has to be judged through the
    // ancestors.
    world.root.setVisible(false);
    world.frame(100.0f);
    EXPECT_EQ(system->mElapsed, 0.0f);
    world.root.setVisible(true);
    world.frame(100.0f);
    EXPECT_GT(system->mElapsed, 0.0f);
}

TEST(ParticleSimulation, SystemWithoutEmitterLeavesAndHides)
{
    ParticleWorld world;
    auto system = world.add(QXParticleSystem::createObj());
    // Registered by hand because the system is created directly, without the helper and with no
    // emitter.
    world.scheduler.addAnimatable(system.get());
    world.frame(16.0f);
    world.frame(16.0f);
    EXPECT_FALSE(system->isVisible());
}
