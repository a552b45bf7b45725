#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/QXFunction.h"
#include "core/QXObjEvent.h"
#include "model/QXAnimation.h"
#include "model/QXMovable.h"
#include "tests/support/CostAtScale.h"

namespace {

// A movable without a model, its clock on a hand-made animation; the events
// it raises are logged by code.
class ClockTest : public ::testing::Test {
protected:
    ClockTest()
    {
        for (int type : {QXObjEvent::ENT_HITPOINT, QXObjEvent::ENT_FRAMEEND, QXObjEvent::ENT_COMBOS})
            movable.addEventListener(type, QXFunction::fromMethod(this, &ClockTest::onEvent));
    }

    void play(uint32_t start, uint32_t end, uint32_t frame, bool once = false, bool reverse = false)
    {
        anim.frameStart = start;
        anim.frameEnd = end;
        anim.reversePlay = reverse;
        state().name = "a";
        state().anim = &anim;
        state().frame = frame;
        state().once = once;
        state().finished = false;
        state().accumulator = 0.0f;
        state().speed = anim.frameSpeed;
    }

    // One clock step of exactly `frames` frames at speed 1.
    bool step(float frames) { return state().advance(&movable, frames / 30.0f, 1.0f); }
    // A frame of ms at the movable's play speed, as its advance runs it.
    bool tick(float ms) { return state().advance(&movable, ms / 1000.0f, movable.playSpeed); }

    void onEvent(void* arg) { events.push_back(static_cast<QXEvent*>(arg)->type); }
    QXAnimationState& state() { return movable.animState; }

    QXMovable movable;
    QXAnimation anim;
    std::vector<int> events;
};

}  // namespace

TEST_F(ClockTest, ForwardPastTheEndWrapsAndRaisesFrameEnd)
{
    play(0, 10, 9);
    EXPECT_TRUE(step(3));
    EXPECT_EQ(state().frame, 1u);
    EXPECT_FALSE(state().finished);
    EXPECT_EQ(events, std::vector<int>{QXObjEvent::ENT_FRAMEEND});
}

TEST_F(ClockTest, PlayOnceStopsOnTheLastFrame)
{
    play(0, 10, 9, true);
    step(3);
    EXPECT_EQ(state().frame, 10u);
    EXPECT_TRUE(state().finished);
    EXPECT_FLOAT_EQ(state().accumulator, 0.0f);
    events.clear();
    EXPECT_TRUE(step(5));
    EXPECT_EQ(state().frame, 10u);
    EXPECT_TRUE(events.empty());

    // Resumed, it wraps round and finishes again at the end.
    movable.resumePlay();
    step(2);
    EXPECT_EQ(state().frame, 1u);
    EXPECT_FALSE(state().finished);
    step(9);
    EXPECT_EQ(state().frame, 10u);
    EXPECT_TRUE(state().finished);
}

TEST_F(ClockTest, ReverseBelowFrameZeroLandsOnTheEnd)
{
    play(0, 10, 2, false, true);
    step(5);
    EXPECT_EQ(state().frame, 10u);
    EXPECT_FLOAT_EQ(state().accumulator, 0.0f);
    EXPECT_EQ(events, std::vector<int>{QXObjEvent::ENT_FRAMEEND});

    // Above frame 0, a step below the range's start wraps round the range.
    play(5, 15, 7, false, true);
    events.clear();
    step(4);
    EXPECT_EQ(state().frame, 14u);
    EXPECT_EQ(events, std::vector<int>{QXObjEvent::ENT_FRAMEEND});
}

TEST_F(ClockTest, OneHitPointPerStepAndCombosAroundTheLast)
{
    anim.hitFrames = {5, 8};
    anim.comboFrames = {6, 9};
    play(0, 20, 4);
    step(4);
    EXPECT_EQ(state().frame, 8u);
    EXPECT_EQ(events, std::vector<int>{QXObjEvent::ENT_HITPOINT});
    events.clear();
    step(1);
    EXPECT_EQ(events, std::vector<int>{QXObjEvent::ENT_COMBOS}) << "from 8 to 9: the last combo frame is reached";
}

// Marks as a line may list them: out of order, repeated, and one that reads
// as a frame no clock reaches. Each step of four frames raises a hit point
// exactly when a mark lies among the frames it crossed, both ways.
TEST_F(ClockTest, HitPointsWhereverTheMarksAreListed)
{
    struct Case {
        bool reverse;
        uint32_t from;
        std::vector<bool> hits;  // per step of four frames
    };
    const Case cases[] = {
        {false, 0, {false, true, true, false, false}},  // (0,4] (4,8] (8,12] (12,16] (16,20]
        {true, 20, {false, true, false, true, false}},  // [16,20) [12,16) [8,12) [4,8) [0,4)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reverse ? "reverse" : "forward");
        anim.hitFrames = {12, 5, 5, -1};
        play(0, 20, c.from, true, c.reverse);
        for (size_t i = 0; i < c.hits.size(); ++i) {
            events.clear();
            step(4);
            const bool hit = std::count(events.begin(), events.end(), QXObjEvent::ENT_HITPOINT) == 1;
            EXPECT_EQ(hit, c.hits[i]) << "step " << i;
        }
    }
    // Marks changed after the clock read them count from the next step.
    anim.hitFrames.push_back(2);
    play(0, 20, 0);
    events.clear();
    step(4);
    EXPECT_EQ(events, std::vector<int>{QXObjEvent::ENT_HITPOINT});
}

// A line may carry hundreds of thousands of marks (beyond its range, here),
// shared by a crowd: a clock step costs the same with four times as many.
TEST_F(ClockTest, AStepCostsTheSameWhateverTheMarks)
{
    struct Holder {
        QXAnimation anim;
        explicit Holder(int marks)
        {
            std::vector<int32_t> frames;
            for (int i = 0; i < marks; ++i)
                frames.push_back(1000 + marks - i);
            anim.hitFrames = frames;
            anim.frameEnd = 100;
        }
    } small(20000), large(80000);
    auto formsOf = [&](Holder& h) {
        std::vector<costatscale::Form> forms;
        for (bool reverse : {false, true}) {
            forms.push_back({reverse ? "reverse" : "forward", [&, reverse] {
                                 h.anim.reversePlay = reverse;
                                 state().anim = &h.anim;
                                 state().name = "a";
                                 state().frame = 50;
                                 for (int i = 0; i < 40; ++i)
                                     step(1);
                             }});
        }
        return forms;
    };
    costatscale::expectFlat(formsOf(small), formsOf(large));
    EXPECT_TRUE(std::find(events.begin(), events.end(), QXObjEvent::ENT_HITPOINT) == events.end());
}

TEST_F(ClockTest, FiftyMillisecondsGatherOneAndAHalfFrames)
{
    play(0, 100, 0);
    EXPECT_TRUE(state().advance(&movable, 0.05f, 1.0f));
    EXPECT_EQ(state().frame, 1u);
    EXPECT_NEAR(state().accumulator, 0.5f, 1e-5);
    EXPECT_TRUE(state().advance(&movable, 0.05f, 1.0f));
    EXPECT_EQ(state().frame, 3u);
    EXPECT_NEAR(state().accumulator, 0.0f, 1e-5);
    // A short step gathers without moving.
    EXPECT_FALSE(state().advance(&movable, 0.01f, 1.0f));
    EXPECT_EQ(state().frame, 3u);

    // Paused, the frame is shown again and nothing gathers.
    movable.pausePlay();
    EXPECT_TRUE(state().advance(&movable, 0.1f, 1.0f));
    EXPECT_EQ(state().frame, 3u);
    EXPECT_FLOAT_EQ(state().accumulator, 0.0f);
}

// Ranges a script may set later (end before start) and huge steps wrap with
// modulo arithmetic: each step ends at once and stays inside the range.
TEST_F(ClockTest, HugeStepsAndEmptyRangesStayFinite)
{
    play(10, 40, 10);
    EXPECT_TRUE(state().advance(&movable, 3.0e6f, 1.0f));
    EXPECT_GE(state().frame, 10u);
    EXPECT_LE(state().frame, 40u);

    play(40, 10, 40);
    for (int i = 0; i < 3; ++i) {
        state().advance(&movable, 1.0e5f, 1.0f);
        EXPECT_EQ(state().frame, 40u);
    }
    play(40, 10, 40, false, true);
    state().advance(&movable, 1.0e5f, 1.0f);
    EXPECT_EQ(state().frame, 40u);

    // 31 frames of a 31-frame range forward from 10 land on 10 again.
    play(10, 40, 10);
    step(31);
    EXPECT_EQ(state().frame, 10u);
}

TEST_F(ClockTest, NothingWithoutAnAnimationOrWhileHidden)
{
    EXPECT_FALSE(step(5));
    play(0, 10, 0);
    movable.setVisible(false);
    EXPECT_FALSE(step(5));
    EXPECT_EQ(state().frame, 0u);
}

// A play speed that is not a number, infinite or far out of range leaves no
// trace: once a valid speed follows (after frames of 50 ms and of 0 ms, as a
// hidden or paused game gives), the clock runs at its usual rate again.
TEST_F(ClockTest, AnInvalidPlaySpeedLeavesNothingOnceAValidOneFollows)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf, 1.0e30f, -1.0e30f, std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(bad);
        play(0, 1000, 0);
        state().accumulator = 0.0f;
        movable.setPlaySpeed(bad);
        for (float ms : {50.0f, 0.0f, 50.0f, 0.0f})
            tick(ms);
        EXPECT_TRUE(std::isfinite(state().accumulator));
        EXPECT_LE(state().frame, 1000u);
        movable.setPlaySpeed(1.0f);
        const uint32_t before = state().frame;
        tick(0.0f);
        for (int i = 0; i < 4; ++i)
            tick(50.0f);
        // Four frames of 50 ms gather six frames at 30 a second (one more may
        // be left from the bad speed's last step).
        const uint32_t moved = (state().frame + 1001u - before) % 1001u;
        EXPECT_GE(moved, 6u);
        EXPECT_LE(moved, 7u);
    }
}
