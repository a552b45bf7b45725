// Entities: the UV transform text, the patch and ghost timers (with the
// refused steps that would divide by zero or fire every tick), ribbon trail
// points, reset, the texture names of a skinned chunk, the default entity's
// animation names and the entity pool.
#include "tests/character/CharacterTestSupport.h"

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "character/QXDefaultEntity.h"
#include "character/QXEntity.h"
#include "character/QXEntityPool.h"
#include "core/QXObjEvent.h"
#include "display/QXDisplayContainer.h"
#include "display/QXRenderStateStack.h"
#include "model/QXBoneTrack.h"
#include "model/QXRenderChunk.h"
#include "model/QXSkeleton.h"
#include "render/QXCamera.h"
#include "render/scene/QXEntityDrawState.h"

using namespace character_test;

namespace {

// Keeps the type of each event heard, in order of arrival. The delegate from fn holds this log's
// address, so the log must stay in place while events can still come.
struct EventLog {
    std::vector<int> types;
    void on(void* arg) { types.push_back(static_cast<QXEvent*>(arg)->type); }
    QXFunction fn() { return QXFunction::fromMethod(this, &EventLog::on); }
};

}  // namespace

TEST(EntityUVTransform, TextSetsOrRemovesTheTransform)
{
    struct Case {
        const char* text;
        const char* readBack;
    };
    const Case cases[] = {
        {"0.5,0,0,0", "0.5,0,0,0"},
        {"1,0.5,0,0", "1,0.5,0,0"},
        {"0,0,0,0", ""},
        {"1,2,3", ""},
        {"1,2,3,4,5", ""},
        {"", ""},
        {"-0.25,2,1.5,0", "-0.25,2,1.5,0"},
    };
    // Each case starts from a transform that is already set. On a fresh entity the cases that read
    // back empty would pass even if the text were ignored.
    for (const Case& c : cases) {
        QXEntity entity;
        entity.setUVtransform("0.1,0.2,0.3,0.4");
        entity.setUVtransform(c.text);
        EXPECT_EQ(entity.getUVtransform(), c.readBack) << c.text;
        // An empty read-back must also mean that no record is left. Four zeros count as no
        // transform, just like a text with three or five numbers.
        EXPECT_EQ(entity.getUVTransformRecord() != nullptr, *c.readBack != 0) << c.text;
    }
}

TEST(EntityUVTransform, StoresTheValuesInTheLastFourFloats)
{
    QXEntity entity;
    entity.setUVtransform("0.5,0.25,2,3");
    const QXUVTransform* record = entity.getUVTransformRecord();
    ASSERT_NE(record, nullptr);
    // The first four floats stay at 0, 1, 0, 1; the text's numbers fill the last four in their
    // order.
    const float expected[8] = {0, 1, 0, 1, 0.5f, 0.25f, 2, 3};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(record->values[i], expected[i]) << i;
}

// The engine is declared before the entity, so it is there before the entity starts a timer and is
// destroyed after it.
class EntityTimerTest : public ::testing::Test {
protected:
    EntityTimerTest()
    {
        for (int type : {QXObjEvent::ENT_PATCH_IN, QXObjEvent::ENT_PATCH_OUT})
            entity.addEventListener(type, log.fn());
    }
    // Ticks of ms until the first patch event; -1 when none within limit.
    int ticksToEvent(float ms, int limit)
    {
        // The log has to be empty on entry, or the first tick would be reported whatever happened
        // in it. The count starts at 1: an event raised during the first frame returns 1.
        for (int tick = 1; tick <= limit; ++tick) {
            engine.frame(ms);
            if (!log.types.empty())
                return tick;
        }
        return -1;
    }

    CharacterEngine engine;
    QXEntity entity;
    EventLog log;
};

TEST_F(EntityTimerTest, PatchInEndsOnItsSixtiethTickWithOneEvent)
{
    // 3 seconds in steps of 0.05 make 60 steps, and a 50 ms frame is exactly one step, so frames
    // and steps can be counted alike.
    ASSERT_TRUE(entity.setShowPatch(QXEntity::SHOW_PATCH_IN, 3.0f, 0.0f, 0.05f));
    EXPECT_EQ(entity.patchTotal, 60);
    EXPECT_EQ(ticksToEvent(50.0f, 200), 60);
    EXPECT_EQ(log.types, std::vector<int>{QXObjEvent::ENT_PATCH_IN});
    EXPECT_EQ(entity.patchCount, 60);
    EXPECT_FALSE(entity.getPatchTimer().running());
    // The timer has stopped itself by now; these frames would reveal a second event.
    engine.frames(100);
    EXPECT_EQ(log.types.size(), 1u);
}

TEST_F(EntityTimerTest, PatchDelayCountsDownFirstAndOutRaisesPatchOut)
{
    // The delay is counted in steps as well: 0.5 / 0.05 = 10. The patch count stays at 0 until
    // they are used up, then 1.0 / 0.05 = 20 more steps lead to the event, 30 frames after the
    // start.
    ASSERT_TRUE(entity.setShowPatch(QXEntity::SHOW_PATCH_OUT, 1.0f, 0.5f, 0.05f));
    EXPECT_EQ(entity.patchDelay, 10);
    for (int tick = 0; tick < 10; ++tick)
        engine.frame(50.0f);
    EXPECT_EQ(entity.patchDelay, 0);
    EXPECT_EQ(entity.patchCount, 0);
    EXPECT_EQ(ticksToEvent(50.0f, 100), 20);
    EXPECT_EQ(log.types, std::vector<int>{QXObjEvent::ENT_PATCH_OUT});
}

// Stopping needs no step: even one that could not start a patch stops it.
TEST_F(EntityTimerTest, PatchModeNoneStopsARunningPatchWithoutAnEvent)
{
    // NAN is in the list because each ordered comparison with it is false, so a range check can
    // let it through or refuse it depending on how it is written.
    for (float step : {0.05f, 0.0f, -1.0f, NAN}) {
        ASSERT_TRUE(entity.setShowPatch(QXEntity::SHOW_PATCH_IN, 3.0f, 0.0f, 0.05f));
        engine.frames(5);
        ASSERT_TRUE(entity.setShowPatch(QXEntity::SHOW_PATCH_NONE, 3.0f, 0.0f, step)) << step;
        EXPECT_EQ(entity.patchMode, QXEntity::SHOW_PATCH_NONE) << step;
        EXPECT_FALSE(entity.getPatchTimer().running()) << step;
        // No case raises an event, so the log is still empty when the next one starts counting.
        EXPECT_EQ(ticksToEvent(50.0f, 100), -1) << step;
    }
}

TEST_F(EntityTimerTest, PatchStepsThatWouldDivideByZeroOrFireEveryTickAreRefused)
{
    // 0.0004 seconds is positive but less than one millisecond, so a check of the sign alone would
    // not catch it.
    for (float step : {0.0f, -0.05f, 0.0004f, NAN}) {
        ASSERT_TRUE(entity.setShowPatch(QXEntity::SHOW_PATCH_IN, 3.0f, 0.0f, 0.05f));
        engine.frames(3);
        // The count is read just before the refused call, so the comparison below shows that the
        // refusal neither restarts nor advances the running patch.
        const int count = entity.patchCount;
        EXPECT_FALSE(entity.setShowPatch(QXEntity::SHOW_PATCH_OUT, 3.0f, 0.0f, step)) << step;
        // The running patch is left as it was.
        EXPECT_EQ(entity.patchMode, QXEntity::SHOW_PATCH_IN) << step;
        EXPECT_EQ(entity.patchCount, count) << step;
        EXPECT_TRUE(entity.getPatchTimer().running()) << step;
    }
    EXPECT_TRUE(log.types.empty());
}

TEST_F(EntityTimerTest, GhostKeepsTheNewestPosesOfItsCount)
{
    // Five poses are sampled, one per 100 ms frame, and tagged 1 to 5 in the matrix's x
    // translation. With a count of 3 the tags 3, 4 and 5 remain, oldest first.
    ASSERT_TRUE(entity.setShowGhost(true, 3, 0.1f));
    for (int i = 0; i < 5; ++i) {
        entity.worldMatrix.m[12] = static_cast<float>(i + 1);
        engine.frame(100.0f);
    }
    ASSERT_EQ(entity.ghostFrames.size(), 3u);
    EXPECT_FLOAT_EQ(entity.ghostFrames[0]->matrix.m[12], 3.0f);
    EXPECT_FLOAT_EQ(entity.ghostFrames[2]->matrix.m[12], 5.0f);
    // A second call restarts the history.
    ASSERT_TRUE(entity.setShowGhost(true, 2, 0.1f, 0xFF0000));
    // The restart happens in the call itself, before another frame runs. The colour is packed as
    // red, green, blue, so 0xFF0000 gives r = 1 and g = 0.
    EXPECT_TRUE(entity.ghostFrames.empty());
    EXPECT_FLOAT_EQ(entity.ghostColor.r, 1.0f);
    EXPECT_FLOAT_EQ(entity.ghostColor.g, 0.0f);
}

// Every frame draws each ghost record over the whole mesh: a count from a
// script (2^31 - 1 once made the trail grow every step for ever) keeps at
// most as many as an effect file may ask for, and the trail is a ring of
// the newest poses.
TEST_F(EntityTimerTest, GhostCountIsBoundedAndTheTrailKeepsTheNewestPoses)
{
    struct Case {
        int count;
        int kept;
    };
    const int most = QXEntity::kMaxGhostCount;
    // Counts above the limit are cut down to it and accepted, not refused. The limit itself, a
    // small count and 0 are kept as given.
    for (const Case& c : {Case{INT_MAX, most}, Case{most + 1, most}, Case{most, most}, Case{3, 3}, Case{0, 0}}) {
        ASSERT_TRUE(entity.setShowGhost(true, c.count, 0.1f)) << c.count;
        EXPECT_EQ(entity.ghostCount, c.kept) << c.count;
    }
    ASSERT_TRUE(entity.setShowGhost(true, INT_MAX, 0.001f, 0xFFFFFFFF));
    // One pose is taken per 1 ms frame, 200 more than the trail holds. The poses are tagged from
    // 0, so the oldest one left is number 200 and the newest is samples - 1.
    const int samples = most + 200;
    for (int i = 0; i < samples; ++i) {
        entity.worldMatrix.m[12] = static_cast<float>(i);
        engine.frame(1.0f);
    }
    ASSERT_EQ(entity.ghostFrames.size(), static_cast<size_t>(most));
    EXPECT_FLOAT_EQ(entity.ghostFrames.front()->matrix.m[12], static_cast<float>(samples - most));
    EXPECT_FLOAT_EQ(entity.ghostFrames.back()->matrix.m[12], static_cast<float>(samples - 1));
}

TEST_F(EntityTimerTest, GhostRefusesANegativeCountAndAnIntervalBelowOneMillisecond)
{
    struct Case {
        int count;
        float interval;
    };
    // Each case has one bad value beside a good one, so it is that value which causes the refusal.
    // The ghost set just before, with its count of 2 and its running timer, must survive the call.
    for (const Case& c : {Case{-1, 0.1f}, Case{3, 0.0f}, Case{3, -1.0f}, Case{3, 0.0005f}}) {
        ASSERT_TRUE(entity.setShowGhost(true, 2, 0.1f));
        EXPECT_FALSE(entity.setShowGhost(true, c.count, c.interval)) << c.count << " " << c.interval;
        EXPECT_EQ(entity.ghostCount, 2);
        EXPECT_TRUE(entity.getGhostTimer().running());
    }
    // Turning the ghost off needs no interval and no count.
    for (const Case& c : {Case{0, 0.0f}, Case{-1, 0.1f}, Case{-1, -1.0f}}) {
        ASSERT_TRUE(entity.setShowGhost(true, 2, 0.1f));
        EXPECT_TRUE(entity.setShowGhost(false, c.count, c.interval)) << c.count << " " << c.interval;
        EXPECT_FALSE(entity.showGhost);
        EXPECT_FALSE(entity.getGhostTimer().running()) << c.count << " " << c.interval;
    }
}

TEST_F(EntityTimerTest, DeletingTheEntityInsideItsPatchEventIsSafe)
{
    // The entity lives on the heap because its own listener deletes it, in the middle of the timer
    // step that raises the event.
    auto* doomed = QXEntity::createObj();
    struct Deleter {
        QXEntity* target;
        void on(void*) { delete target; }
    } deleter{doomed};
    doomed->addEventListener(QXObjEvent::ENT_PATCH_IN, QXFunction::fromMethod(&deleter, &Deleter::on));
    // 0.1 / 0.05 gives two steps, so the event comes early within the frames run below.
    ASSERT_TRUE(doomed->setShowPatch(QXEntity::SHOW_PATCH_IN, 0.1f, 0.0f, 0.05f));
    engine.frames(10);
    // A timer the deleted entity had left behind would be counted here, and would later call into
    // freed memory.
    EXPECT_EQ(engine.scheduler.size(), 1);  // the step loader alone
}

TEST(EntityTrail, ASwingInsertsOnePointPerSegmentLength)
{
    QXEntity entity;
    struct Case {
        float move;
        int segment;
        int inserted;
    };
    // The number of points is the distance divided by the segment length, rounded up: 120 / 50 =
    // 2.4 gives 3 and 10 / 50 gives 1. It is capped by the capacity: 1000 / 50 = 20 gives 8. A
    // segment of 0 does not divide; it yields the same 3 points as 50 does.
    const Case cases[] = {{120, 50, 3}, {50, 50, 1}, {10, 50, 1}, {1000, 50, 8}, {120, 0, 3}, {120, 20, 6}};
    for (const Case& c : cases) {
        entity.ribbonSegment = c.segment;
        // Room for 8 points of 8 floats: x, y, z and a 1 for one end of the ribbon, then the same
        // for the other end.
        std::vector<float> trail(8 * 8, 0.0f);
        const float start[6] = {0, 0, 0, 0, 0, 10};
        // With no old point there is nothing to fill in between, so only the given point is
        // written.
        ASSERT_EQ(entity.addTrailPoint(start, trail.data(), 8, 0, false), 1);
        const float moved[6] = {c.move, 0, 0, c.move, 0, 10};
        EXPECT_EQ(entity.addTrailPoint(moved, trail.data(), 8, 1, false), c.inserted) << c.move << "/" << c.segment;
        // Newest first; the old point sits behind the inserted ones.
        EXPECT_FLOAT_EQ(trail[0], c.move);
        // With 8 points inserted the old one has been pushed out, and index 64 would lie past the
        // end of the vector.
        if (c.inserted < 8) {
            EXPECT_FLOAT_EQ(trail[c.inserted * 8], 0.0f);
        }
    }
}

TEST(EntityTrail, StraightInsertionSpacesThePointsEvenly)
{
    // The segment length is left at its default here, which splits the distance of 120 into three
    // parts of 40.
    QXEntity entity;
    std::vector<float> trail(8 * 8, 0.0f);
    const float start[6] = {0, 0, 0, 0, 0, 10};
    entity.addTrailPoint(start, trail.data(), 8, 0, false);
    const float moved[6] = {120, 0, 0, 120, 0, 10};
    ASSERT_EQ(entity.addTrailPoint(moved, trail.data(), 8, 1, false), 3);
    EXPECT_FLOAT_EQ(trail[0 * 8], 120.0f);
    EXPECT_FLOAT_EQ(trail[1 * 8], 80.0f);
    EXPECT_FLOAT_EQ(trail[2 * 8], 40.0f);
    EXPECT_FLOAT_EQ(trail[3 * 8], 0.0f);
    // The old point is checked too. Floats 3 and 7 are the constant 1 of each end, and float 6 is
    // the second end's z.
    for (int p = 0; p < 4; ++p) {
        EXPECT_FLOAT_EQ(trail[p * 8 + 3], 1.0f);
        EXPECT_FLOAT_EQ(trail[p * 8 + 6], 10.0f);
        EXPECT_FLOAT_EQ(trail[p * 8 + 7], 1.0f);
    }
}

// Every inserted point lies on the way from the old newest point to the new
// ends: straight, or (sampled from bones with two or more points) along a curve
// that leaves the old point in the last segment's direction. The old points
// sit behind the inserted ones while they fit.
TEST(EntityTrail, InsertedPointsFollowTheSwingEvenWhenTheyFillTheTrail)
{
    QXEntity entity;
    entity.ribbonSegment = 50;
    constexpr int kCapacity = 8;
    struct Case {
        const char* what;
        int count;
        bool smooth;
        float moveX, moveY;
        int inserted;
    };
    // The counts follow from a segment of 50 and a capacity of 8: 1000 / 50 = 20 is cut to 8, 330
    // / 50 = 6.6 becomes 7 and 120 / 50 = 2.4 becomes 3. With 7 inserted, one of the two old
    // points still fits and the other drops off.
    const Case cases[] = {
        {"straight, fills the trail", 1, false, 1000, 0, 8},
        {"straight from bones, one old point", 1, true, 0, 1000, 8},
        {"curve, fills the trail", 3, true, 0, 1000, 8},
        {"curve, one place short of the capacity", 2, true, 0, 330, 7},
        {"curve, short swing", 3, true, 0, 120, 3},
        {"straight with a matrix", 3, false, 0, 120, 3},
    };
    // Old points i = 0, 1, 2: end A at (100 - 10 i, 20 + 5 i, 5), end B 10 above.
    auto oldPoint = [](int i, int at) {
        // Laid out as a trail point is stored: four floats for end A, then four for end B.
        const float values[8] = {100.0f - 10.0f * static_cast<float>(i), 20.0f + 5.0f * static_cast<float>(i), 5,  1,
                                 100.0f - 10.0f * static_cast<float>(i), 20.0f + 5.0f * static_cast<float>(i), 15, 1};
        return values[at];
    };
    for (const Case& c : cases) {
        std::vector<float> trail(8 * kCapacity, 0.0f);
        for (int i = 0; i < c.count; ++i)
            for (int at = 0; at < 8; ++at)
                trail[static_cast<size_t>(i * 8 + at)] = oldPoint(i, at);
        // The input has three floats per end and no constant 1, so it is 6 long where a stored
        // point is 8.
        const float ends[6] = {oldPoint(0, 0) + c.moveX, oldPoint(0, 1) + c.moveY, 5,
                               oldPoint(0, 0) + c.moveX, oldPoint(0, 1) + c.moveY, 15};
        ASSERT_EQ(entity.addTrailPoint(ends, trail.data(), kCapacity, c.count, c.smooth), c.inserted) << c.what;
        // The curve takes its starting direction from the last segment, which needs two old
        // points; with one the way is straight even when smoothing is asked for.
        const bool curve = c.smooth && c.count > 1;
        for (int j = 0; j < c.inserted; ++j) {
            // Point 0 is the newest and has t = 1, which is the new end itself. The last inserted
            // point has t = 1 / inserted; t = 0 is the old point, which has its own place behind
            // them.
            const float t = static_cast<float>(c.inserted - j) / static_cast<float>(c.inserted);
            for (int at = 0; at < 8; ++at) {
                const int k = at % 4;
                float expected = 1.0f;
                if (k < 3) {
                    // d is the whole move and h the last old segment. The curve p + h t + (d - h)
                    // t² leaves p in direction h and arrives at p + d. For the short swing, y has
                    // p = 20, h = -5 and d = 120: at t = 1/3 it is 20 - 1.67 + 13.89 = 32.22,
                    // where the straight way would give 60.
                    const float d = ends[(at / 4) * 3 + k] - oldPoint(0, at);
                    const float h = oldPoint(0, at) - oldPoint(1, at);
                    expected = curve ? oldPoint(0, at) + h * t + (d - h) * t * t : oldPoint(0, at) + d * t;
                }
                EXPECT_NEAR(trail[static_cast<size_t>(j * 8 + at)], expected, 1e-3f)
                    << c.what << ": point " << j << " float " << at;
            }
        }
        // Old points keep their order and move back by the inserted count; those beyond the
        // capacity are lost.
        for (int i = 0; i < c.count && c.inserted + i < kCapacity; ++i)
            for (int at = 0; at < 8; ++at)
                EXPECT_FLOAT_EQ(trail[static_cast<size_t>((c.inserted + i) * 8 + at)], oldPoint(i, at))
                    << c.what << ": old point " << i;
    }
}

// Children bound to a bone of the swinging arm, drawn through the render
// state as a frame draws them. A child follows the bone whether or not it was
// ever moved itself; the skeleton knows "link.elbow" as "elbow", and a bone
// without frames or a name no bone has leaves the child on the arm.
TEST(EntityBoneBinding, ABoundChildFollowsTheBoneItNames)
{
    CharacterEngine engine;
    // The scene camera is shared, so the test sets its own view. The frustum is built last because
    // it depends on both the view and the projection.
    QXCamera& camera = QXCamera::sceneCamera();
    camera.lookAt(1, -3.5f, 2.2f, 1, 0, 1);
    camera.perspective(45, 64, 64, 0.5f, 100);
    camera.buildFrustum();
    QXEntity arm;
    arm.setMesh("m/arm.mesh", true);
    // The chunks and the animation set arrive separately, and both are needed before an animation
    // can give a pose.
    ASSERT_TRUE(engine.pumpUntil([&] { return arm.chunksBuilt && arm.getAnimSet(); }));
    arm.setAnimName("attack", "attack");
    ASSERT_TRUE(engine.pumpUntil([&] { return arm.poseReady; }));
    // A quarter of the swing on: the elbow is turned well away from rest.
    engine.frames(4);
    ASSERT_TRUE(arm.poseReady);
    // The matrix belongs to the frame the arm shows now. No frame may run between this line and
    // the render below, or the children would be compared with an older pose.
    const QXMatrix3D* elbow = arm.getSkeleton()->getBone("elbow")->getFrameMatrix(arm.shownFrame);
    ASSERT_NE(elbow, nullptr);
    // Near the rest pose a child that ignored the swing could pass as one that follows it.
    ASSERT_GT(std::fabs(elbow->m[13]), 0.1f) << "the elbow has not turned";

    struct Case {
        const char* bone;
        float z;
        bool follows;
    } const cases[] = {
        {"elbow", 0, true},       {"elbow", 0.5f, true}, {"elbow.grid", 0, true}, {"elbow.grid", 0.5f, true},
        {"link.elbow", 0, false}, {"tip", 0.5f, false},  {"", 0.5f, false},
    };
    // The children are held by pointer so that their addresses, known to the arm as their parent,
    // stay the same while the vector grows.
    std::vector<std::unique_ptr<QXEntity>> children;
    for (const Case& c : cases) {
        children.push_back(std::make_unique<QXEntity>());
        children.back()->setPositionZ(c.z);
        children.back()->setBindParent(&arm, c.bone);
    }
    QXRenderStateStack stack;
    // The children's world matrices are compared after this draw, which runs with the arm in its
    // current pose.
    arm.render(&stack);
    for (size_t i = 0; i < children.size(); ++i) {
        const Case& c = cases[i];
        QXMatrix3D local;
        local.appendTranslation(0, 0, c.z);
        // The child's own offset is applied first and the bone's matrix after it. The arm stands
        // at the origin unturned, so its own transform adds nothing to the expected value.
        QXMatrix3D expected = local;
        if (c.follows)
            QXMatrix3D::multiply(local, *elbow, expected);
        const QXMatrix3D& got = children[i]->getWorldMatrix();
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(got.m[k], expected.m[k], 1e-4f) << c.bone << " at z " << c.z << ", element " << k;
    }
    // The vector owns the children, so they are taken off the arm before it is reset and before
    // they are destroyed.
    for (auto& child : children)
        arm.removeChild(child.get(), false);
    arm.reset();
}

TEST(EntityState, ResetClearsTheLooksButKeepsDepthAndTheUVTransform)
{
    QXEntity entity;
    entity.setShowShadow(true);
    entity.setShowGlow(true);
    entity.setShowEdge(true);
    entity.setShowGray(true);
    entity.setDepthTest(false);
    entity.setDepthWrite(false);
    entity.setUVtransform("1,1,1,1");
    // These two are written directly, so only the fields are on, with no textures asked for and no
    // timer running; reset has to clear them in that state as well.
    entity.showFlow = true;
    entity.patchMode = QXEntity::SHOW_PATCH_OUT;
    entity.reset();
    EXPECT_FALSE(entity.showShadow || entity.showGlow || entity.showEdge || entity.showGray || entity.showFlow);
    EXPECT_EQ(entity.patchMode, QXEntity::SHOW_PATCH_NONE);
    EXPECT_FALSE(entity.depthTest);
    EXPECT_FALSE(entity.depthWrite);
    EXPECT_EQ(entity.getUVtransform(), "1,1,1,1");
}

TEST(EntityState, LampLightIsACopyOfTheColourGiven)
{
    // A script's colour can be collected while the entity still draws.
    QXEntity entity;
    auto colour = std::make_unique<QXColor>(0.25f, 0.5f, 0.75f, 1.0f);
    entity.setLampLight(colour.get());
    // This destroys the colour. Had the entity kept the pointer, describe would now read freed
    // memory.
    colour.reset();
    QXEntityDrawState state;
    entity.describe(state);
    ASSERT_TRUE(state.hasLampLight);
    EXPECT_FLOAT_EQ(state.lampLight.r, 0.25f);
    EXPECT_FLOAT_EQ(state.lampLight.g, 0.5f);
    EXPECT_FLOAT_EQ(state.lampLight.b, 0.75f);
    // The same state object is filled a second time, so describe must actively clear the flag that
    // its first call set.
    entity.setLampLight(nullptr);
    entity.describe(state);
    EXPECT_FALSE(state.hasLampLight);
}

TEST(EntityTextures, SkinAndSpecularNameTheMapsOfEachChunk)
{
    CharacterEngine engine;
    QXEntity entity;
    entity.setMesh("m/arm.mesh");
    ASSERT_TRUE(engine.pumpUntil([&] { return entity.chunksBuilt; }));
    // Drops the requests made for loading the mesh, so that the counts below cover only those made
    // after the skin is chosen.
    engine.net.requests.clear();
    // The skin id goes at the end of the name derived from the mesh: m/arm.mesh with id 2 gives
    // m/arm_2.png, m/arm_n_2.png and m/arm_s_2.png.
    entity.setSkinID(2, "");
    entity.setSpecular(true);
    auto asked = [&](const std::string& url) {
        return std::count(engine.net.requests.begin(), engine.net.requests.end(), url);
    };
    // The maps are not served, so the queue tries each one it was asked for
    // its whole number of attempts. Waiting for the last one leaves no retry
    // to land in the frames checked below, however the steps fall.
    ASSERT_TRUE(engine.pumpUntil([&] {
        return asked("m/arm_n_2.png") == QXAssets::kMaxAttempts && asked("m/arm_s_2.png") == QXAssets::kMaxAttempts;
    }));
    engine.frames(3);
    // The wait above does not cover this map, so its number of attempts is not fixed here; one
    // request is enough.
    EXPECT_GE(asked("m/arm_2.png"), 1);
    EXPECT_EQ(asked("m/arm_n_2.png"), QXAssets::kMaxAttempts);
    EXPECT_EQ(asked("m/arm_s_2.png"), QXAssets::kMaxAttempts);
    // Specular was turned on after the skin id was set, so the map without an id is never asked
    // for.
    EXPECT_EQ(asked("m/arm_n.png"), 0);
    // Without specular the normal and specular maps are not asked for.
    engine.net.requests.clear();
    entity.setSpecular(false);
    engine.frames(3);
    EXPECT_EQ(asked("m/arm_n_2.png"), 0);
    entity.reset();
}

TEST(DefaultEntity, MapsCharacterAnimationNames)
{
    struct Case {
        const char* name;
        const char* mapped;
    };
    // Any attack number above 0 becomes attack_1, so attack_12 does too, while attack_0 and a
    // suffix that is missing or no number stay as they are. Numbered idles lose their number,
    // attack_idle and attack_run fall back to the plain move, and names without a rule pass
    // unchanged.
    const Case cases[] = {
        {"attack_3", "attack_1"}, {"attack_12", "attack_1"}, {"attack_0", "attack_0"}, {"attack_", "attack_"},
        {"attack_x", "attack_x"}, {"idle_2", "idle"},        {"attack_idle", "idle"},  {"ride", "idle"},
        {"walk", "run"},          {"attack_run", "run"},     {"hurt", "hurt"},         {"wave", "wave"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QXDefaultEntity::mapAnimName(c.name), c.mapped) << c.name;
}

TEST(DefaultEntity, PlaysTheMappedNameOnceOnlyForHurtDeadAndAttack)
{
    struct Case {
        const char* name;
        bool askOnce;
        const char* played;
        bool once;
    };
    // The name decides, not the caller: attack_0 and walk loop although once was asked for, and
    // attack_3 and dead play once although it was not.
    const Case cases[] = {
        {"attack_3", false, "attack_1", true},
        {"attack_0", true, "attack_0", false},
        {"dead", false, "dead", true},
        {"walk", true, "run", false},
    };
    for (const Case& c : cases) {
        QXDefaultEntity entity;
        entity.setAnimName(c.name, "idle", c.askOnce);
        EXPECT_EQ(entity.getAnimName(), c.played) << c.name;
        EXPECT_EQ(entity.animState.once, c.once) << c.name;
        // The follow-up animation is kept whatever becomes of the once flag.
        EXPECT_EQ(entity.nextAnimName, "idle") << c.name;
    }
}

TEST(EntityPool, GetMakesAnEntityOfTheKindAskedAtThePriority)
{
    CharacterEngine engine;
    QXEntity* plain = QXEntityPool::instance()->get("m/arm.mesh", false, false, 3);
    QXEntity* fallback = QXEntityPool::instance()->get("m/arm.mesh", true, true, 7);
    EXPECT_TRUE(plain->isTypeOf(&QXEntity::sType));
    EXPECT_TRUE(fallback->isTypeOf(&QXDefaultEntity::sType));
    EXPECT_EQ(plain->getLoadPriority(), 3);
    EXPECT_EQ(fallback->getLoadPriority(), 7);
    EXPECT_EQ(fallback->getParent(), nullptr);
    // Waiting for the animation set shows that the pooled entity really loads, not only that it
    // has the right type.
    ASSERT_TRUE(engine.pumpUntil([&] { return fallback->getAnimSet() != nullptr; }));
    QXEntityPool::instance()->recycle(plain);
    QXEntityPool::instance()->recycle(fallback);
}

TEST(EntityPool, RecycledEntitiesLeaveTheirContainerAndAreDeletedAtTheEndOfTheFrame)
{
    CharacterEngine engine;
    QXDisplayContainer container;
    // The live count is a static shared by the whole process, so the test compares with its value
    // at the start and not with zero.
    const int liveBefore = QXEntity::sType.liveCount;
    QXEntity* entity = QXEntityPool::instance()->get("m/arm.mesh", false, false, 0);
    container.addChild(entity);
    QXWeakRef<QXEntity> watch(entity);
    Counter disposed;
    entity->addEventListener(QXObjEvent::OBJ_DISPOSE, disposed.fn());
    // Recycling takes the entity out of its container and disposes it at once, but leaves the
    // deletion to the end of the frame. In between the weak reference still holds, so code further
    // up the call stack can finish with the entity.
    QXEntityPool::instance()->recycle(entity);
    EXPECT_EQ(container.numChildren(), 0);
    EXPECT_EQ(disposed.calls, 1);
    ASSERT_TRUE(watch);
    engine.endFrame();
    EXPECT_FALSE(watch);
    EXPECT_EQ(QXEntity::sType.liveCount, liveBefore);
}

TEST(EntityTextures, FlowSkinAndRibbonLoadsAreAskedForAndWithdrawn)
{
    CharacterEngine engine;
    // Deferred requests stay in flight until finishPending, which keeps the pending addresses in
    // place long enough to be read.
    engine.net.deferred = true;
    QXEntity entity;
    // The speed and the colour are left to their defaults, 0.5 and white. The empty mask address
    // asks for nothing.
    entity.setShowFlow(true, "m/flow.png", "");
    EXPECT_EQ(entity.pendingFlowUrl, "m/flow.png");
    EXPECT_TRUE(entity.pendingMaskUrl.empty());
    EXPECT_FLOAT_EQ(entity.flowSpeedX, 0.5f);
    EXPECT_FLOAT_EQ(entity.flowColor.b, 1.0f);
    // Turning the flow off withdraws the load in flight and starts none for the addresses passed
    // along, yet the colour is still taken over: 0x00FF00 gives r = 0 and g = 1.
    entity.setShowFlow(false, "m/flow.png", "m/mask.png", 1, 2, 0x00FF00);
    EXPECT_TRUE(entity.pendingFlowUrl.empty());
    EXPECT_TRUE(entity.pendingMaskUrl.empty());
    EXPECT_FLOAT_EQ(entity.flowColor.r, 0.0f);
    EXPECT_FLOAT_EQ(entity.flowColor.g, 1.0f);
    entity.setSkinTexture("m/skin.png");
    entity.setRibbonTexture("m/trail.png");
    EXPECT_EQ(entity.pendingSkinUrl, "m/skin.png");
    EXPECT_EQ(entity.pendingRibbonUrl, "m/trail.png");
    // An empty address withdraws the request still in flight.
    entity.setSkinTexture("");
    EXPECT_TRUE(entity.pendingSkinUrl.empty());
    // Dispose withdraws what is still in flight.
    entity.dispose();
    EXPECT_TRUE(entity.pendingRibbonUrl.empty());
    engine.net.deferred = false;
    // The answers arrive only now, after the entity was disposed, and the frames that follow must
    // pass without a load reaching it.
    engine.net.finishPending();
    engine.frames(3);
}
