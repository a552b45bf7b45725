// Roles: moves at fixed steps, turning across 0/360, the knock-back arc and
// its refused times, the delayed stop; the main role on a horse and with
// wings, its name translation and forwarding.
#include "tests/character/CharacterTestSupport.h"

#include <cmath>
#include <functional>
#include <string>

#include "character/QXAvatarSet.h"
#include "character/QXMainRole.h"
#include "character/QXRole.h"
#include "display/QXRenderStateStack.h"
#include "model/QXAnimationSet.h"

using namespace character_test;

// The expected positions fix the default speed at 200 units a second: towards x 300, the first
// one-second step reaches 200 and the second, which would reach 400, is cut at 300. Moving and
// stopping are separate flags, so on arrival isNeedMove falls while isNeedStopMove rises, and the
// caller still has to end the run animation with stopMove.
TEST(RoleMove, StepsAtItsSpeedAndStopsOnTheGoal)
{
    struct Case {
        float goalX, goalY;
        float firstX, firstY;
    };
    const Case cases[] = {
        {300, 0, 200, 0},    // east: tested on x
        {0, -300, 0, -200},  // north: tested on y
        {-300, 0, -200, 0},
    };
    for (const Case& c : cases) {
        QXRole role;
        role.startMove(c.goalX, c.goalY);
        EXPECT_TRUE(role.isNeedMove());
        // startMove itself switches the animation to run, before the first step is taken.
        EXPECT_EQ(role.getAnimName(), "run");
        EXPECT_TRUE(role.updateMove(1.0f));
        EXPECT_NEAR(role.getPositionX(), c.firstX, 1e-4);
        EXPECT_NEAR(role.getPositionY(), c.firstY, 1e-4);
        EXPECT_TRUE(role.isNeedMove());
        EXPECT_TRUE(role.updateMove(1.0f));
        EXPECT_FLOAT_EQ(role.getPositionX(), c.goalX);
        EXPECT_FLOAT_EQ(role.getPositionY(), c.goalY);
        EXPECT_FALSE(role.isNeedMove());
        EXPECT_TRUE(role.isNeedStopMove());
        // A further step after arrival must not start the move again; the return value alone is
        // left open.
        EXPECT_FALSE(role.updateMove(1.0f) && role.isNeedMove());
    }
}

// startMove has to refuse both a zero speed and a goal equal to the present position before it
// touches any state. The empty animation name shows that run was not started, which would
// otherwise leave a role running on the spot.
TEST(RoleMove, NoSpeedOrNoDistanceChangesNothing)
{
    QXRole still;
    still.setMoveSpeed(0);
    still.startMove(100, 100);
    EXPECT_FALSE(still.isNeedMove());
    EXPECT_EQ(still.getAnimName(), "");
    QXRole here;
    here.startMove(0, 0);
    EXPECT_FALSE(here.isNeedMove());
    EXPECT_FALSE(here.updateMove(1.0f));
}

// A goal, a knock-back or a step that is no finite number must not leave
// the role's position one: a move or knock-back with valid numbers after it
// takes the role where it should go.
TEST(RoleMove, NumbersThatAreNotFiniteLeaveThePositionUsable)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas below captures anything;
        // role and bad value both come in as arguments.
        void (*bad)(QXRole&, float);
    };
    const Case cases[] = {
        {"move goal x", [](QXRole& r, float v) { r.startMove(v, 10.0f); }},
        {"move goal y", [](QXRole& r, float v) { r.startMove(10.0f, v); }},
        {"knock-back target", [](QXRole& r, float v) { r.startHitBack(v, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f); }},
        {"knock-back time", [](QXRole& r, float v) { r.startHitBack(0.0f, 0.0f, v, 0.0f, 0.0f, 0.0f, 0.0f); }},
        {"knock-back height", [](QXRole& r, float v) { r.startHitBack(5.0f, 0.0f, 1.0f, v, 0.5f, 0.5f, 0.0f); }},
        {"knock-back scale", [](QXRole& r, float v) { r.startHitBack(5.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, v); }},
        {"knock-back step",
         [](QXRole& r, float v) {
             r.startHitBack(5.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
             // The knock-back itself is valid here and only the elapsed time is bad, so the step
             // is fed straight to calcFrameHitBack instead of going through updateMove.
             r.calcFrameHitBack(v);
         }},
    };
    for (const Case& c : cases) {
        for (float bad : {nan, inf, -inf}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(bad));
            QXRole role;
            c.bad(role, bad);
            // Three seconds outlast the one-second knock-backs and the short moves in the table,
            // so anything that was accepted in spite of its bad number has ended by the checks
            // below.
            for (int i = 0; i < 3; ++i)
                role.updateMove(1.0f);
            ASSERT_TRUE(std::isfinite(role.getPositionX()) && std::isfinite(role.getPositionY()));
            // The scale is checked apart from the position because a knock-back also animates it,
            // and the scale row feeds the bad value in there.
            ASSERT_TRUE(std::isfinite(role.getScaleZ()));
            EXPECT_FALSE(role.isHitBack());
            // The recovery knock-back lasts one second and gets a single step of two, so it must
            // land exactly on 40, 30 whatever position the bad input left behind.
            ASSERT_TRUE(role.startHitBack(40.0f, 30.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f));
            role.updateMove(2.0f);
            EXPECT_FLOAT_EQ(role.getPositionX(), 40.0f);
            EXPECT_FLOAT_EQ(role.getPositionY(), 30.0f);
            // The goal is 300 units down the y axis from 40, 30. At 200 units a second that takes
            // two of the three steps, and the third must leave the role on the goal.
            role.startMove(40.0f, 330.0f);
            for (int i = 0; i < 3; ++i)
                role.updateMove(1.0f);
            EXPECT_FLOAT_EQ(role.getPositionY(), 330.0f);
        }
    }
}

// The default turn speed is 720 degrees a second, 7.2 for each step of 0.01 seconds. From 350 the
// heading goes to 357.2, then 364.4 wrapped to 4.4, and the third step would reach 11.6 but is cut
// at the target, 10.
TEST(RoleTurn, TurnsTheShorterWayAcrossZero)
{
    QXRole role;
    role.setRotationZ(350);
    role.setAnimRotationZ(10);
    const float expected[] = {357.2f, 4.4f, 10.0f};
    for (float heading : expected) {
        role.calcFrameRotate(0.01f);
        EXPECT_NEAR(role.getRotationZ(), heading, 1e-3);
    }
    EXPECT_FALSE(role.isNeedAnimRotate());

    // Opposite headings turn downward.
    role.setRotationZ(0);
    role.setAnimRotationZ(180);
    role.calcFrameRotate(0.01f);
    // Both ways round are 180 degrees long, so the tie needs a fixed rule: 0 less 7.2 wraps to
    // 352.8.
    EXPECT_NEAR(role.getRotationZ(), 352.8f, 1e-3);
    // stopRotate finishes a turn by jumping to the target instead of leaving the heading halfway,
    // and a second call changes nothing.
    role.stopRotate();
    EXPECT_FLOAT_EQ(role.getRotationZ(), 180.0f);
    role.stopRotate();
    EXPECT_FLOAT_EQ(role.getRotationZ(), 180.0f);
    // With no turn running the heading still lands on the target.
    role.setRotationZ(45);
    // The target of 180 outlives its turn: setRotationZ changes the heading but neither clears the
    // target nor starts a turn, so stopRotate moves the role from 45 back to 180.
    ASSERT_FALSE(role.isNeedAnimRotate());
    role.stopRotate();
    EXPECT_FLOAT_EQ(role.getRotationZ(), 180.0f);
    EXPECT_FALSE(role.isNeedAnimRotate());
}

// A speed of 0 would never arrive, a negative one would turn away from the target and NaN would
// spoil the heading, so the next calcFrameRotate jumps to the target for all three. The speed
// changes after the turn was requested, which means it has to be judged at each step and not only
// when the turn starts.
TEST(RoleTurn, ASpeedNotAbove0TurnsAtOnce)
{
    for (float speed : {0.0f, -360.0f, std::nanf("")}) {
        QXRole role;
        role.setRotationZ(10);
        role.setAnimRotationZ(90);
        role.setAnimRotateSpeed(speed);
        role.calcFrameRotate(0.01f);
        EXPECT_FLOAT_EQ(role.getRotationZ(), 90.0f) << speed;
        EXPECT_FALSE(role.isNeedAnimRotate()) << speed;
    }
}

// A turn that compares against NaN or infinity could run forever, so the rule is that one step
// ends it. If only the starting heading is bad, the role still takes the valid target.
TEST(RoleTurn, AHeadingThatIsNoFiniteNumberOrPastAnIntegerEndsTheTurn)
{
    struct Case {
        float from, to;
        bool landsOnTarget;  // a target that is no number is no heading to read back
    };
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const Case cases[] = {
        {nan, 90, true},
        {inf, 90, true},
        {10, nan, false},
        {10, inf, false},
        {-inf, -inf, false},
        // Past the range of an integer: the step wraps it past 360, and the
        // turn ends on the target.
        {1e30f, 90, true},
    };
    for (const Case& c : cases) {
        QXRole role;
        role.setRotationZ(c.from);
        role.setAnimRotationZ(c.to);
        role.calcFrameRotate(0.01f);
        EXPECT_FALSE(role.isNeedAnimRotate()) << c.from << " to " << c.to;
        if (c.landsOnTarget) {
            EXPECT_FLOAT_EQ(role.getRotationZ(), c.to) << c.from << " to " << c.to;
        }
    }
}

TEST(RoleTurn, StartMoveTurnsTowardTheGoal)
{
    QXRole role;
    role.startMove(0, 100);
    EXPECT_TRUE(role.isNeedAnimRotate());
    // Heading 180 points along positive y, matching the move table above where negative y is
    // north.
    EXPECT_FLOAT_EQ(role.targetRotation, 180.0f);
    QXRole instant;
    // With the speed already 0 when the move starts, startMove completes the turn itself; no
    // calcFrameRotate follows here.
    instant.setAnimRotateSpeed(0);
    instant.startMove(0, 100);
    EXPECT_FALSE(instant.isNeedAnimRotate());
    EXPECT_FLOAT_EQ(instant.getRotationZ(), 180.0f);
}

// The arguments are target x and y, duration, height, rise time, fall time and added scale.
// Position runs evenly over the whole second, while height and scale rise for 0.3 seconds, hold,
// and fall during the last 0.3.
TEST(RoleHitBack, FollowsTheArcAndEndsOnTheTarget)
{
    QXRole role;
    role.setScale(2, 2, 2);
    ASSERT_TRUE(role.startHitBack(100, 0, 1.0f, 50.0f, 0.3f, 0.3f, 1.0f));
    struct Step {
        float dt;
        float x;
        float height;
        float scale;
    };
    // Halfway through the rise or the fall the height follows a quarter sine wave, sin(pi/4) or
    // about 0.707, giving about 35.4 of 50. The scale goes in a straight line instead: 2 + 1 * 0.5
    // = 2.5.
    const float half = std::sin(0.5f * 3.1415927f / 2.0f);
    // The steps add up to 0.15, 0.5 and 0.85 seconds: the middle of the rise, the hold at full
    // height, and the middle of the fall, which starts at 0.7.
    const Step steps[] = {
        {0.15f, 15, 50 * half, 2.5f},
        {0.35f, 50, 50, 3.0f},
        {0.35f, 85, 50 * half, 2.5f},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(role.updateMove(s.dt));
        EXPECT_NEAR(role.getPositionX(), s.x, 1e-3);
        EXPECT_NEAR(role.getFlyHeight(), s.height, 1e-3);
        EXPECT_NEAR(role.getScaleZ(), s.scale, 1e-3);
    }
    // This brings the time to 1.05 seconds, past the end. Position must stop at 100 instead of
    // 105, and the scale returns to the 2 the role had before, not to 1.
    role.updateMove(0.2f);
    EXPECT_FALSE(role.isHitBack());
    EXPECT_FLOAT_EQ(role.getPositionX(), 100.0f);
    EXPECT_FLOAT_EQ(role.getFlyHeight(), 0.0f);
    EXPECT_FLOAT_EQ(role.getScaleZ(), 2.0f);
}

// A quarter of the two seconds covers a quarter of the 100 units. The refused rows cover a
// duration that is zero, negative or NaN and a negative rise time.
TEST(RoleHitBack, StraightWithoutHeightAndRefusedTimes)
{
    QXRole role;
    ASSERT_TRUE(role.startHitBack(0, 100, 2.0f, 0.0f, 0.0f, 0.0f));
    role.updateMove(0.5f);
    EXPECT_FLOAT_EQ(role.getPositionY(), 25.0f);
    EXPECT_FLOAT_EQ(role.getFlyHeight(), 0.0f);
    role.stopHitBack();
    struct Case {
        float duration, rise, fall;
        bool accepted;
    };
    // The last row is accepted although its rise and fall times are zero with a height of 20, so
    // the arc must not divide by them.
    const Case cases[] = {{0, 0.1f, 0.1f, false},
                          {-1, 0.1f, 0.1f, false},
                          {NAN, 0.1f, 0.1f, false},
                          {1, -0.1f, 0.1f, false},
                          {1, 0, 0, true}};
    for (const Case& c : cases) {
        QXRole hit;
        EXPECT_EQ(hit.startHitBack(10, 10, c.duration, 20, c.rise, c.fall), c.accepted) << c.duration;
        // Thirty steps of 0.05 make 1.5 seconds, enough to finish the accepted one-second
        // knock-back; the refused ones must stay inactive throughout.
        for (int i = 0; i < 30; ++i)
            hit.updateMove(0.05f);
        EXPECT_TRUE(std::isfinite(hit.getPositionX()));
        EXPECT_TRUE(std::isfinite(hit.getFlyHeight()));
        EXPECT_FALSE(hit.isHitBack());
    }
}

// A delayed stop is a pending animation change. It fires once its 500 milliseconds have passed,
// here at 400 + 150 = 550, and a different name set in the meantime cancels it so that it can't
// overwrite the newer animation.
TEST(RoleStop, DelayedStopPlaysAfterItsTimeUnlessAnotherNameComes)
{
    CharacterEngine engine;
    QXRole role;
    role.setAnimName("run", "");
    role.stopMove("idle", 500);
    EXPECT_EQ(role.getAnimName(), "run");
    engine.frame(400);
    EXPECT_EQ(role.getAnimName(), "run");
    engine.frame(150);
    EXPECT_EQ(role.getAnimName(), "idle");

    role.setAnimName("run", "");
    role.stopMove("idle", 500);
    role.setAnimName("attack", "");
    engine.frames(60);
    EXPECT_EQ(role.getAnimName(), "attack");

    // Already idle: only the flags clear.
    role.setAnimName("idle", "");
    // startMove switches the name to run, so idle is set again to get a role that is idle while
    // its move flag is still up.
    role.startMove(50, 0);
    role.setAnimName("idle", "");
    role.stopMove();
    EXPECT_FALSE(role.isNeedMove());
    EXPECT_EQ(role.getAnimName(), "idle");
}

namespace {

// The bindpos line names the bone that carries whatever is mounted on this set, followed by an
// offset and a turn. The rider's tip bone carries the wings, and the horse's elbow bone below
// carries the rider.
std::string riderAnimationSet()
{
    return "idle=0;hero,0,1,10,40\r\nrun=0;hero,0,1,10,40\r\nride=0;hero,0,1,10,40\r\n"
           "attack_idle=0;hero,0,1,10,40\r\nattack_1=0;hero,0,1,10,40\r\n"
           "bindpos=\"tip\",0,0,1,45\r\n";
}

std::string horseAnimationSet()
{
    return "idle=0;hero,0,1,10,40\r\nrun=0;hero,0,2,10,40\r\nbindpos=\"elbow\",0.5,0,0,90\r\n";
}

class MainRoleTest : public ::testing::Test {
protected:
    MainRoleTest()
    {
        // Each stem gets a mesh and a skeleton whose file name is the stem plus hero, the same
        // word that the animation entries use.
        for (const char* stem : {"m/rider", "m/horse", "m/h46021", "m/wing"}) {
            engine.serve(std::string(stem) + ".mesh", modelfix::writeMesh(modelfix::armMesh()));
            engine.serve(std::string(stem) + "hero.skeleton", modelfix::writeSkeleton(modelfix::armSkeleton()));
        }
        engine.serve("m/rider.txt", riderAnimationSet());
        engine.serve("m/horse.txt", horseAnimationSet());
        engine.serve("m/h46021.txt", horseAnimationSet());
        engine.serve("m/wing.txt", horseAnimationSet());
        role.getBody()->setBodyResUrl("m/rider.mesh");
        role.getBody()->setAnimSet("m/rider.txt");
    }
    // The role is emptied while the engine is still alive. The engine is also declared before the
    // role, so it is destroyed after it.
    ~MainRoleTest() override { role.reset(); }

    // Frames with the main role's per-frame attachment step.
    bool mountWithin(int frames)
    {
        // Mounting is finished by prepareRender over later frames, so both run in turn until
        // neither request is left. With no request open this returns true without running a frame.
        for (int i = 0; i < frames && (role.needHorseMount || role.needWingMount); ++i) {
            engine.frame();
            role.prepareRender();
        }
        return !role.needHorseMount && !role.needWingMount;
    }

    CharacterEngine engine;
    QXMainRole role;
};

}  // namespace

TEST_F(MainRoleTest, RidesUnderTheHorsesBodyAtItsBindBone)
{
    // The horse's set exists as a child of the role at once; only moving the rider onto it waits
    // for mountWithin.
    role.setHorseUrl("m/horse.mesh");
    QXAvatarSet* horse = role.getHorse();
    ASSERT_NE(horse, nullptr);
    EXPECT_EQ(horse->getParent(), &role);
    ASSERT_TRUE(mountWithin(200));
    QXAvatarSet* body = role.getBody();
    EXPECT_EQ(body->getParent(), horse->getEntity(QXAvatar::PART_BODY));
    EXPECT_EQ(body->bindBoneName, "elbow");
    // The offset of 0.5 and the turn of 90 degrees come from the bindpos line of the horse's set,
    // not from the rider's.
    EXPECT_FLOAT_EQ(body->getPositionX(), 0.5f);
    EXPECT_FLOAT_EQ(body->getRotationZ(), 90.0f);
    EXPECT_EQ(body->getAnimName(), "ride");
    // While mounted, a name given to the role is shared out: run goes to the horse, the rider
    // keeps its ride pose, and the role still reports run as its own.
    role.setAnimName("run", "");
    EXPECT_EQ(horse->getAnimName(), "run");
    EXPECT_EQ(body->getAnimName(), "ride");
    EXPECT_EQ(role.getAnimName(), "run");
    // Mounted, hurt and dead play nowhere; other names on the body only.
    role.setAnimName("hurt", "");
    EXPECT_EQ(body->getAnimName(), "ride");
    role.setAnimName("attack_1", "");
    EXPECT_EQ(body->getAnimName(), "attack_1");
    EXPECT_EQ(horse->getAnimName(), "run");
}

TEST_F(MainRoleTest, LeavingTheHorseSeatsTheBodyAgainPlayingTheHorsesAnimation)
{
    role.setHorseUrl("m/horse.mesh");
    ASSERT_TRUE(mountWithin(200));
    role.setAnimName("run", "");
    role.setHorseUrl("");
    EXPECT_EQ(role.getHorse(), nullptr);
    QXAvatarSet* body = role.getBody();
    EXPECT_EQ(body->getParent(), &role);
    EXPECT_EQ(role.getChildAt(0), body);
    EXPECT_EQ(body->bindBoneName, "");
    EXPECT_FLOAT_EQ(body->getPositionX(), 0.0f);
    EXPECT_EQ(body->getAnimName(), "run");
    engine.endFrame();
}

TEST_F(MainRoleTest, TheAttackStanceMountIsContentData)
{
    struct Case {
        const char* mount;
        const char* marker;
        const char* rider;
    };
    const Case cases[] = {
        {"m/h46021.mesh", "46021", "attack_idle"},
        {"m/horse.mesh", "46021", "ride"},
        {"m/horse.mesh", "horse", "attack_idle"},
        {"m/h46021.mesh", "", "ride"},
    };
    for (const Case& c : cases) {
        // The marker is looked up inside the mount's url, so 46021 matches m/h46021.mesh, and
        // horse turns the ordinary mount into one with the attack stance.
        QXMainRole::sAttackIdleMount = c.marker;
        role.setHorseUrl(c.mount);
        ASSERT_TRUE(mountWithin(200)) << c.mount;
        role.setAnimName("idle", "", false, true);
        EXPECT_EQ(role.getBody()->getAnimName(), c.rider) << c.mount << " " << c.marker;
        // Taking the horse off after each row makes the next one mount afresh, even where two rows
        // in a row use the same url.
        role.setHorseUrl("");
        engine.endFrame();
    }
    // The marker is static and outlives this test, so the value is put back for the tests that run
    // after it.
    QXMainRole::sAttackIdleMount = "46021";
}

// A horse set that seats the rider on its bone with no offset and no turn
// leaves the rider never moved; it follows the bone all the same.
TEST_F(MainRoleTest, ARiderSeatedWithoutAnOffsetFollowsTheHorsesBone)
{
    engine.serve("m/pony.mesh", modelfix::writeMesh(modelfix::armMesh()));
    engine.serve("m/ponyhero.skeleton", modelfix::writeSkeleton(modelfix::armSkeleton()));
    engine.serve("m/pony.txt", "idle=0;hero,0,1,10,40\r\nbindpos=\"elbow\",0,0,0,0\r\n");
    role.setHorseUrl("m/pony.mesh");
    ASSERT_TRUE(mountWithin(200));
    QXEntity* back = role.getHorse()->getEntity(QXAvatar::PART_BODY);
    // The wait is for a pose in which the elbow has really moved along y (element 13 of the
    // matrix). In a pose close to rest, a rider that ignored the bone could still pass the
    // comparison.
    ASSERT_TRUE(engine.pumpUntil([&] {
        const QXMatrix3D* bone = back->getBoneMatrix("elbow");
        return bone && std::fabs(bone->m[13]) > 0.1f;
    })) << "the horse's elbow never turns";
    // No frame runs between this copy and the comparison, so both sides describe the same pose.
    // Only the body is pushed, which makes the expected matrix the bone's own, without the role's
    // placement.
    const QXMatrix3D elbow = *back->getBoneMatrix("elbow");
    QXRenderStateStack stack;
    stack.push(role.getBody());
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(stack.current().matrix.m[k], elbow.m[k], 1e-4f) << "element " << k;
    stack.pop();
}

TEST_F(MainRoleTest, WingsHangOnTheBodyAndFollowRunning)
{
    role.setWingUrl("m/wing.mesh");
    QXAvatarSet* wing = role.getWing();
    ASSERT_NE(wing, nullptr);
    // Setting the url that is already worn must keep the existing set instead of building a new
    // one.
    role.setWingUrl("m/wing.mesh");
    EXPECT_EQ(role.getWing(), wing);
    ASSERT_TRUE(mountWithin(200));
    EXPECT_EQ(wing->getParent(), role.getBody()->getEntity(QXAvatar::PART_BODY));
    EXPECT_EQ(wing->bindBoneName, "tip");
    // Wings don't play the role's name as it stands: attack_run becomes run and attack_1 becomes
    // idle.
    role.setAnimName("attack_run", "");
    EXPECT_EQ(wing->getAnimName(), "run");
    role.setAnimName("attack_1", "");
    EXPECT_EQ(wing->getAnimName(), "idle");
    role.setWingUrl("");
    EXPECT_EQ(role.getWing(), nullptr);
    engine.endFrame();
}

// A costume change of the part a set hangs on (the horse's body under the
// rider, the body's body under the wings) gives the new part the same rider
// and wings, their own parts and animations kept.
TEST_F(MainRoleTest, ReplacingTheCarrierPartRemountsTheRiderAndTheWings)
{
    engine.serve("m/horse2.mesh", modelfix::writeMesh(modelfix::armMesh()));
    engine.serve("m/rider2.mesh", modelfix::writeMesh(modelfix::armMesh()));
    role.setHorseUrl("m/horse.mesh");
    role.setWingUrl("m/wing.mesh");
    ASSERT_TRUE(mountWithin(200));
    QXAvatarSet* body = role.getBody();
    QXAvatarSet* horse = role.getHorse();
    QXAvatarSet* wing = role.getWing();
    struct Case {
        const char* what;
        std::function<void()> change;
        // The carrier is a function because the part is replaced by the change; it has to be
        // looked up again afterwards, as the earlier pointer no longer names the current part.
        std::function<QXEntity*()> carrier;
        QXAvatarSet* mounted;
    };
    const Case cases[] = {
        {"the wing's carrier", [&] { body->setBodyResUrl("m/rider2.mesh"); },
         [&] { return body->getEntity(QXAvatar::PART_BODY); }, wing},
        {"the rider's carrier", [&] { horse->setBodyResUrl("m/horse2.mesh"); },
         [&] { return horse->getEntity(QXAvatar::PART_BODY); }, body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QXEntity* before = c.carrier();
        c.change();
        ASSERT_NE(c.carrier(), before);
        // A fixed number of frames is used because mountWithin would stop at once if neither mount
        // request were open.
        for (int i = 0; i < 10; ++i) {
            engine.frame();
            role.prepareRender();
        }
        EXPECT_EQ(c.mounted->getParent(), c.carrier());
        EXPECT_NE(c.mounted->getEntity(QXAvatar::PART_BODY), nullptr);
        EXPECT_FALSE(c.mounted->getAnimName().empty());
    }
    // The rider has moved to the new horse part by now, and must have taken its ride pose and its
    // wings along.
    EXPECT_EQ(body->getAnimName(), "ride");
    EXPECT_EQ(wing->getParent(), body->getEntity(QXAvatar::PART_BODY));
    engine.endFrame();
}

// No frame runs before the checks, so the switches must reach the horse and the wings as soon as
// their sets exist, not only once they are mounted.
TEST_F(MainRoleTest, SwitchesReachTheSetsAndTheShadowThePlaceholderToo)
{
    role.setHorseUrl("m/horse.mesh");
    role.setWingUrl("m/wing.mesh");
    role.setShowGray(true);
    role.setShowShadow(true);
    for (QXAvatarSet* set : {role.getBody(), role.getHorse(), role.getWing()}) {
        EXPECT_TRUE(set->showGray);
        EXPECT_TRUE(set->showShadow);
    }
}
