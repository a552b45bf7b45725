// What each affector kind does to one particle over a run of steps, the key
// lookup by relative time, and the affector's XML content.
#include <cmath>
#include <memory>

#include "core/QXXMLTree.h"
#include "particles/QXColourFader.h"
#include "particles/QXDeflectorPlane.h"
#include "particles/QXFrameAnim.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleAffector.h"
#include "particles/QXSuctionForce.h"
#include "particles/QXUVAnim.h"
#include "particles/QXVortex.h"
#include "tests/particles/ParticleTestSupport.h"
#include "tests/support/CostAtScale.h"

using namespace particles_test;

namespace {

// The same constant sets the system's step and ages the particle, so expected values can be
// written as rate times kDt.
constexpr float kDt = QXParticleSystem::kStepTime;

// An affector of the kind holding two copies of the key, at times 0 and 1,
// so that it applies over the whole relative time.
template <class Record>
std::unique_ptr<QXParticleAffector> coveredBy(const std::string& kind, const Record& key)
{
    // The static_cast below is unchecked, so kind must name the affector whose newController()
    // makes a Record; a mismatched pair would write through the wrong type.
    std::unique_ptr<QXParticleAffector> affector(QXParticleSystem::createAffector(kind));
    for (float time : {0.0f, 1.0f}) {
        auto* record = static_cast<Record*>(affector->newController());
        *record = key;
        // Set after the copy, because the assignment has just overwritten the record's time with
        // the key's own.
        record->time = time;
        // Both ends are needed: the lookup gives null before the first key and past the last one,
        // and the affector would then have no record to apply.
        affector->addController(record);
    }
    return affector;
}

// Drives an affector by hand, with one system and one particle and neither a parent nor a
// scheduler. The affector's output is read straight from the particle's fields.
struct Stepper {
    Stepper()
    {
        system.reset(QXParticleSystem::createObj());
        // No frame ever runs this system, so its step time has to be given here before an affector
        // is applied.
        system->mStepTime = kDt;
        // With a life of 100 s, the 30 steps used in these tests spend only 1 s, so the relative
        // age stays near 0.01 and well inside keys placed at 0 and 1.
        particle.totalLife = particle.life = 100.0f;
    }
    // Ages the particle and applies the affector, n steps of 1/30 s.
    void run(QXParticleAffector& affector, int steps)
    {
        for (int i = 0; i < steps; ++i) {
            // The particle ages before the affector sees it, so the first step already has an age
            // of kDt. Tests that need an age of exactly 0 call affectParticle directly.
            particle.life -= kDt;
            affector.affectParticle(system.get(), &particle);
        }
    }
    std::unique_ptr<QXParticleSystem> system;
    QXParticle particle;
};

}  // namespace

// Uses the fader's default key: 30 steps make one second and each channel ends at 0.9. The
// tolerance takes up the rounding gathered over 30 small changes.
TEST(ParticleAffectors, ColourFaderFadesATenthPerSecond)
{
    Stepper s;
    auto fader = coveredBy("colour_fader", QXColourFader());
    s.run(*fader, 30);
    for (float c : {s.particle.colour.r, s.particle.colour.g, s.particle.colour.b, s.particle.colour.a})
        EXPECT_NEAR(c, 0.9f, 1e-4f);
}

// A position past the end wraps or holds the last frame; one below 0 stays,
// and its cell comes from the same truncating division, however far below.
TEST(ParticleAffectors, FrameAnimWrapsOrHoldsTheLastFrame)
{
    struct Case {
        bool playonce;
        int start;
        float speed, pos, u0, u1, v0, v1;
    };
    // One step adds speed / 30 to the start. 9 + 0.5 = 9.5 wraps past 8 frames to 1.5, which is
    // column 1, row 0 of the 4 by 2 atlas: u 0.25 to 0.5, v 0 to 0.5. Played once, 9.5 is held at
    // frame 7, which is column 3, row 1. The last case gives 0 - 405 / 30 = -13.5, which truncates
    // to -13.
    const Case cases[] = {
        {false, 9, 15.0f, 1.5f, 0.25f, 0.5f, 0.0f, 0.5f},
        {true, 9, 15.0f, 7.0f, 0.75f, 1.0f, 0.5f, 1.0f},
        // Frame -13: column -13 mod 4 = -1, row -13 div 4 = -3.
        {false, 0, -405.0f, -13.5f, -0.25f, 0.0f, -1.5f, -1.0f},
    };
    for (const Case& c : cases) {
        Stepper s;
        QXFrameAnim key;
        key.total_width = 4;
        key.total_height = 2;
        key.total_frame = 8;
        // Equal minimum and maximum, here and for the speed, leave nothing to chance, so the
        // position can be compared exactly.
        key.frame_id_min = key.frame_id_max = c.start;
        key.velocity_min = key.velocity_max = c.speed;
        key.playonce = c.playonce;
        auto anim = coveredBy("frame_anim", key);
        s.run(*anim, 1);
        EXPECT_FLOAT_EQ(s.particle.framePos, c.pos);
        // Stops the test before the lines below read through an empty rectangle.
        ASSERT_TRUE(s.particle.uvRect);
        EXPECT_FLOAT_EQ(s.particle.uvRect->uStart, c.u0);
        EXPECT_FLOAT_EQ(s.particle.uvRect->uEnd, c.u1);
        EXPECT_FLOAT_EQ(s.particle.uvRect->vStart, c.v0);
        EXPECT_FLOAT_EQ(s.particle.uvRect->vEnd, c.v1);
    }
}

// A key read from a file without "total_width" or "total_height" has 0
// columns or rows; the atlas is taken as one cell wide and high instead of
// dividing by zero, and huge positions wrap in one go.
TEST(ParticleAffectors, FrameAnimWithoutAtlasSizeUsesOneCell)
{
    Stepper s;
    QXFrameAnim key;
    key.total_width = 0;
    key.total_height = 0;
    key.total_frame = 8;
    key.frame_id_min = key.frame_id_max = 3;
    // Just below the largest float. Each step adds about 1e37, where neighbouring floats lie so
    // far apart that taking 8 away changes nothing; a wrap by repeated subtraction would never
    // end.
    key.velocity_min = key.velocity_max = 3e38f;
    auto anim = coveredBy("frame_anim", key);
    s.run(*anim, 3);
    ASSERT_TRUE(s.particle.uvRect);
    EXPECT_TRUE(std::isfinite(s.particle.framePos));
    EXPECT_LT(s.particle.framePos, 8.0f);
    // One column and one row make the cell as large as the whole texture. Only its extent is
    // checked, since the frame reached after such jumps is of no interest.
    EXPECT_FLOAT_EQ(s.particle.uvRect->uEnd - s.particle.uvRect->uStart, 1.0f);
    EXPECT_FLOAT_EQ(s.particle.uvRect->vEnd - s.particle.uvRect->vStart, 1.0f);
}

TEST(ParticleAffectors, DeflectorPlaneBouncesParticlesAboutToCross)
{
    struct Case {
        float z, vz, bounce, expected;
    };
    // The key's default plane lies across z = 0. At -60 a particle moves 2 units in a step, so
    // from z = 1 it would cross and is turned back, its speed scaled by the bounce: 60 * 0.5 = 30.
    // From z = 5 it only reaches 3 and keeps its velocity. The third particle starts almost on the
    // plane and is turned although it moves away from it.
    for (const Case& c : {Case{1.0f, -60.0f, 1.0f, 60.0f}, Case{1.0f, -60.0f, 0.5f, 30.0f},
                          Case{0.0005f, 60.0f, 1.0f, -60.0f}, Case{5.0f, -60.0f, 1.0f, -60.0f}}) {
        Stepper s;
        QXDeflectorPlane key;
        key.bounce_min = key.bounce_max = c.bounce;
        // Computes the plane that the affector tests against from the key's normal and point. It
        // must follow any change to those two and come before the key is copied into the affector.
        key.derivePlane();
        auto deflector = coveredBy("deflector_plane", key);
        s.particle.position = QXVector3(0.0f, 0.0f, c.z);
        s.particle.velocity = QXVector3(0.0f, 0.0f, c.vz);
        deflector->affectParticle(s.system.get(), &s.particle);
        EXPECT_FLOAT_EQ(s.particle.velocity.z, c.expected) << c.z << " " << c.vz;
    }
}

// The particle is the one that bounces in the test above (z = 1, speed -60); the only difference
// is that derivePlane() was not called on the key. Keys read from XML do not need the call, as the
// reader derives the plane itself.
TEST(ParticleAffectors, DeflectorKeyFromScriptDeflectsNothingUntilDerived)
{
    Stepper s;
    auto deflector = coveredBy("deflector_plane", QXDeflectorPlane());
    s.particle.position = QXVector3(0.0f, 0.0f, 1.0f);
    s.particle.velocity = QXVector3(0.0f, 0.0f, -60.0f);
    deflector->affectParticle(s.system.get(), &s.particle);
    EXPECT_FLOAT_EQ(s.particle.velocity.z, -60.0f);
}

TEST(ParticleAffectors, VortexTurnsOneDegreePerSecondAtRadiusHundred)
{
    Stepper s;
    auto vortex = coveredBy("vortex", QXVortex());
    s.particle.position = QXVector3(100.0f, 0.0f, 5.0f);
    // Applied once without ageing, so the lookup is also tried at relative time 0 exactly. With
    // the 29 steps that follow this makes 30 applications, one second in all.
    vortex->affectParticle(s.system.get(), &s.particle);
    s.run(*vortex, 29);
    const QXVector3& p = s.particle.position;
    const float degrees = std::atan2(p.y, p.x) * 180.0f / 3.1415927f;
    // Negative means clockwise when seen from +z. The radius and z are checked too, because the
    // turn must neither drift outward nor move the particle along the axis.
    EXPECT_NEAR(degrees, -1.0f, 1e-3f);
    EXPECT_NEAR(std::hypot(p.x, p.y), 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(p.z, 5.0f);
}

TEST(ParticleAffectors, SuctionSteersTowardThePointByAtMostForceTimesStep)
{
    for (float force : {50.0f, 600.0f}) {
        Stepper s;
        QXSuctionForce key;
        key.force_min = key.force_max = force;
        auto suction = coveredBy("suction_force", key);
        s.particle.position = QXVector3(10.0f, 0.0f, 0.0f);
        suction->affectParticle(s.system.get(), &s.particle);
        // The pull for one step is force * kDt, limited by the distance to the point, here 10
        // units away at the origin. A force of 50 gives 50 / 30 = 1.67 and is used whole; 600
        // would give 20 and is cut to 10.
        const float expected = force * kDt >= 10.0f ? -10.0f : -force * kDt;
        EXPECT_FLOAT_EQ(s.particle.velocity.x, expected) << force;
        EXPECT_FLOAT_EQ(s.particle.velocity.y, 0.0f);
    }
}

TEST(ParticleAffectors, DragStopsASlowParticleAndLinearForceAccelerates)
{
    Stepper s;
    std::unique_ptr<QXParticleAffector> drag(QXParticleSystem::createAffector("drag_force"));
    // A key can come from the affector itself, as here, or from createController() with the kind's
    // name, as for drag2. Either way the affector owns it once it is added.
    drag->addController(drag->newController());
    drag->getControllerAt(0)->time = 0.0f;
    auto drag2 = QXParticleSystem::createController("drag_force");
    drag2->time = 1.0f;
    ASSERT_TRUE(drag->addController(drag2));
    s.particle.velocity = QXVector3(1.0f, 0.0f, 0.0f);
    s.run(*drag, 1);
    // Compared with exactly 0: a drag larger than the remaining speed must stop the particle, not
    // push it backwards.
    EXPECT_EQ(s.particle.velocity.length(), 0.0f);

    std::unique_ptr<QXParticleAffector> linear(QXParticleSystem::createAffector("linear_force"));
    for (float time : {0.0f, 1.0f}) {
        QXController* key = QXParticleSystem::createController("linear_force");
        key->time = time;
        linear->addController(key);
    }
    // The particle was just brought to rest, so the whole velocity comes from this affector: one
    // second at the default key's 100 units per second squared, down the z axis.
    s.run(*linear, 30);
    EXPECT_NEAR(s.particle.velocity.z, -100.0f, 1e-3f);
}

TEST(ParticleAffectors, UVAnimScalesTheWindowAboutItsCentre)
{
    struct Case {
        float uoffset, utile, u0, u1;
    };
    // The offset shifts the window: 0 to 1 becomes 0.25 to 1.25. The tiling widens it about 0.5,
    // so a factor of 2 reaches 1 to either side, from -0.5 to 1.5.
    for (const Case& c : {Case{0.25f, 1.0f, 0.25f, 1.25f}, Case{0.0f, 2.0f, -0.5f, 1.5f}}) {
        Stepper s;
        QXUVAnim key;
        key.uoffset = c.uoffset;
        key.utile = c.utile;
        auto uv = coveredBy("uv_anim", key);
        s.run(*uv, 1);
        ASSERT_TRUE(s.particle.uvRect);
        EXPECT_FLOAT_EQ(s.particle.uvRect->uStart, c.u0);
        EXPECT_FLOAT_EQ(s.particle.uvRect->uEnd, c.u1);
    }
}

// Keys at 0, 0.5 and 1: which record applies at each relative time.
TEST(ParticleAffectors, KeyLookupTable)
{
    std::unique_ptr<QXParticleAffector> affector(QXParticleSystem::createAffector("scaler"));
    QXController* keys[3];
    for (int i = 0; i < 3; ++i) {
        keys[i] = QXParticleSystem::createController("scaler");
        keys[i]->time = 0.5f * static_cast<float>(i);
        affector->addController(keys[i]);
    }
    // Set by hand because a scaler starts with interpolation on.
    affector->interpolation = false;
    struct Case {
        float t;
        int key;
    };
    // Without blending, a key applies from just after its own time up to and including the next
    // key's time, so 0.5 still gives key 0 and 1.0 gives key 1. Time 0 goes to the first key.
    for (const Case& c : {Case{0.0f, 0}, Case{0.5f, 0}, Case{0.7f, 1}, Case{1.0f, 1}})
        EXPECT_EQ(affector->findController(c.t, nullptr), keys[c.key]) << c.t;
    affector->interpolation = true;
    // A time that falls exactly on a key gives that key itself, not a blended copy.
    EXPECT_EQ(affector->findController(0.5f, nullptr), keys[1]);
    QXController* blend = affector->findController(0.25f, nullptr);
    ASSERT_NE(blend, nullptr);
    // Between two keys the result is a separate record that is not in the list, so its index is -1
    // and edits to it do not reach the keys.
    EXPECT_EQ(affector->getControllerIndex(blend), -1);
    // The time is changed on a listed key without adding it again; the lookup reads the current
    // value, so 0.1 now comes before the first key and finds nothing.
    keys[0]->time = 0.2f;
    EXPECT_EQ(affector->findController(0.1f, nullptr), nullptr);
    EXPECT_EQ(affector->findController(1.5f, nullptr), nullptr);
}

TEST(ParticleAffectors, OnlyFirstActsInTheBirthStepOnly)
{
    Stepper s;
    std::unique_ptr<QXParticleAffector> rotator(QXParticleSystem::createAffector("rotator_fader"));
    for (float time : {0.0f, 1.0f}) {
        QXController* key = QXParticleSystem::createController("rotator_fader");
        key->time = time;
        rotator->addController(key);
    }
    rotator->only_first = true;
    s.run(*rotator, 1);
    const float afterBirth = s.particle.rotation.x;
    // One step at the default rate of 90 a second turns the particle by 90 / 30 = 3.
    EXPECT_NEAR(afterBirth, 90.0f * kDt, 1e-5f);
    // The stepper leaves this flag alone, so the test ends the birth step itself. The five later
    // steps must then change nothing, which is why the comparison is exact.
    s.particle.born = false;
    s.run(*rotator, 5);
    EXPECT_EQ(s.particle.rotation.x, afterBirth);
}

TEST(ParticleAffectors, KeyOwnershipAndInsertIndices)
{
    std::unique_ptr<QXParticleAffector> a(QXParticleSystem::createAffector("colour"));
    std::unique_ptr<QXParticleAffector> b(QXParticleSystem::createAffector("colour"));
    QXController* first = QXParticleSystem::createController("colour");
    QXController* second = QXParticleSystem::createController("colour");
    ASSERT_TRUE(a->addController(first));
    ASSERT_TRUE(a->addController(second));
    // A key another affector lists moves, so it never has two owners.
    EXPECT_TRUE(b->addController(first));
    EXPECT_EQ(b->getControllerCount(), 1);
    EXPECT_EQ(a->getControllerIndex(first), -1);
    // Taking the key back with an index also moves it: it leaves b's list and goes in front of
    // second.
    ASSERT_TRUE(a->addController(first, 0));
    EXPECT_EQ(b->getControllerCount(), 0);
    // Held by a unique_ptr because a refused add leaves the key with the caller.
    std::unique_ptr<QXController> loose(QXParticleSystem::createController("colour"));
    // The list holds two keys, so 3 lies beyond the end. Of the negative indices -1 stands for
    // appending, and -2 is refused.
    EXPECT_FALSE(a->addController(loose.get(), 3));
    EXPECT_FALSE(a->addController(loose.get(), -2));
    EXPECT_EQ(a->getControllerCount(), 2);
    ASSERT_TRUE(a->addController(loose.get(), 0));
    // The affector owns the key from the successful add on; without the release both would delete
    // it.
    QXController* kept = loose.release();
    EXPECT_EQ(a->getControllerAt(0), kept);
    // Adding a key that is already listed succeeds but does not move it: it stays at 0 although 2
    // was asked for.
    EXPECT_TRUE(a->addController(kept, 2));
    EXPECT_EQ(a->getControllerIndex(kept), 0);
    EXPECT_EQ(a->getControllerAt(3), nullptr);
    EXPECT_EQ(a->getControllerAt(-1), nullptr);
    std::unique_ptr<QXController> stranger(QXParticleSystem::createController("colour"));
    EXPECT_FALSE(a->removeController(stranger.get()));
    EXPECT_TRUE(a->removeController(first));
    EXPECT_EQ(a->getControllerCount(), 2);
}

TEST(ParticleAffectors, KindNamesAndFlagDefaults)
{
    const char* names[] = {"linear_force", "drag_force", "suction_force", "colour_fader", "colour",
                           "scaler_fader", "scaler",     "rotator_fader", "rotator",      "deflector_plane",
                           "vortex",       "uv_anim",    "frame_anim",    "transform"};
    for (const char* name : names) {
        std::unique_ptr<QXParticleAffector> affector(QXParticleSystem::createAffector(name));
        ASSERT_TRUE(affector) << name;
        EXPECT_EQ(QXParticleSystem::getAffectorType(affector.get()), name);
        std::unique_ptr<QXController> key(QXParticleSystem::createController(name));
        EXPECT_TRUE(key) << name;
        const std::string n = name;
        // These three kinds start with both flags off. A transform affector blends its keys but
        // does not go by the particle's life, so it differs in one flag only.
        const bool off = n == "deflector_plane" || n == "vortex" || n == "suction_force";
        EXPECT_EQ(affector->interpolation, !off) << name;
        EXPECT_EQ(affector->particle_life, !off && n != "transform") << name;
        EXPECT_FALSE(affector->only_first);
    }
    // Kind names are matched with their case, and an unknown name gives null instead of a default
    // object.
    EXPECT_EQ(QXParticleSystem::createAffector("Colour"), nullptr);
    EXPECT_EQ(QXParticleSystem::createController("nothing"), nullptr);
    std::unique_ptr<QXParticleAffector> bare(QXParticleAffector::createObj());
    EXPECT_EQ(QXParticleSystem::getAffectorType(bare.get()), "");
    EXPECT_EQ(QXParticleSystem::getAffectorType(nullptr), "");
}

TEST(ParticleAffectors, XMLRoundTripKeepsTwoDecimals)
{
    std::unique_ptr<QXParticleAffector> affector(QXParticleSystem::createAffector("vortex"));
    auto* key = static_cast<QXVortex*>(QXParticleSystem::createController("vortex"));
    key->time = 0.333f;
    // Deliberately not of unit length: the writer stores the vector as it stands, and only reading
    // it back normalises it.
    key->force_vector = QXVector3(0.0f, 0.0f, 2.0f);
    affector->addController(key);
    QXXMLTree doc;
    doc.init("affector");
    affector->writeXML(&doc);
    const std::string text = doc.saveText();
    EXPECT_NE(text.find("time=\"0.33\""), std::string::npos) << text;
    EXPECT_NE(text.find("<force_vector>0.00,0.00,2.00</force_vector>"), std::string::npos) << text;
    EXPECT_NE(text.find("<interpolation>0</interpolation>"), std::string::npos) << text;

    auto reread = parse(text);
    std::unique_ptr<QXParticleAffector> copy(QXParticleSystem::createAffector("vortex"));
    copy->readXML(reread.get());
    ASSERT_EQ(copy->getControllerCount(), 1);
    auto* read = static_cast<QXVortex*>(copy->getControllerAt(0));
    // The third decimal is lost in the file, so 0.333 comes back as 0.33.
    EXPECT_FLOAT_EQ(read->time, 0.33f);
    // A vortex axis reads normalised.
    EXPECT_FLOAT_EQ(read->force_vector.z, 1.0f);
    EXPECT_FLOAT_EQ(read->force_min, 100.0f);
}

// Missing numbers read as 0; a missing vector keeps the record's value;
// a short list reads its missing pieces as 0.
TEST(ParticleAffectors, ControllerReaderToleratesMissingPieces)
{
    auto doc = parse(
        "<affector><interpolation>1</interpolation><controller time=\"0.5\">"
        "<plane_normal>0,2</plane_normal><bounce_max>0.5</bounce_max></controller></affector>");
    std::unique_ptr<QXParticleAffector> affector(QXParticleSystem::createAffector("deflector_plane"));
    affector->readXML(doc.get());
    ASSERT_EQ(affector->getControllerCount(), 1);
    auto* key = static_cast<QXDeflectorPlane*>(affector->getControllerAt(0));
    EXPECT_FLOAT_EQ(key->time, 0.5f);
    // The file's value wins over the kind's default, which is off for a deflector.
    EXPECT_TRUE(affector->interpolation);
    EXPECT_FALSE(affector->particle_life);
    EXPECT_FLOAT_EQ(key->plane_normal.y, 2.0f);
    EXPECT_FLOAT_EQ(key->plane_normal.z, 0.0f);
    EXPECT_FLOAT_EQ(key->plane_point.x, 0.0f);
    EXPECT_FLOAT_EQ(key->bounce_min, 0.0f);
    EXPECT_FLOAT_EQ(key->bounce_max, 0.5f);
    // The normal (0, 2, 0) gives a plane with a unit normal, which shows that the reader derives
    // the plane after filling in the fields.
    EXPECT_FLOAT_EQ(key->plane.y, 1.0f);
}

// An editor's affector of thousands of keys: taking a key out, finding its
// position and putting one in cost the same at n and 4n keys, at the front,
// in the middle and at the back (the list was searched and closed up behind
// each removal). A run of steps over the keys still picks the right ones.
TEST(ParticleAffectors, KeyEditsCostTheSameOnALongerList)
{
    struct Holder {
        std::unique_ptr<QXParticleAffector> affector{QXParticleSystem::createAffector("colour")};
        costatscale::SequenceOps keys;
        explicit Holder(int n)
        {
            // The lambdas keep this raw pointer, not the holder, so they stay valid for as long as
            // the affector member lives.
            QXParticleAffector* a = affector.get();
            keys = {"keys",
                    [a] { return a->getControllerCount(); },
                    [a](int i) -> void* { return a->getControllerAt(i); },
                    [a](void* p) { return a->getControllerIndex(static_cast<QXController*>(p)); },
                    [a](int i) { a->addController(a->newController(), i); },
                    [a](void* p) { a->removeController(static_cast<QXController*>(p)); }};
            // Index -1 appends, so the list is built in order.
            for (int i = 0; i < n; ++i)
                keys.addFresh(-1);
        }
    };
    Holder small(2048), large(4 * 2048);
    // Runs the same edits on 2048 and 8192 keys and compares their costs. The edits must leave the
    // length as it was, which the count check below relies on.
    costatscale::expectFlat(costatscale::sequenceForms(small.keys), costatscale::sequenceForms(large.keys));
    // Times rising along the list: the lookup blends the two keys around a
    // time, wherever they sit.
    QXParticleAffector* a = large.affector.get();
    const int n = a->getControllerCount();
    ASSERT_EQ(n, 4 * 2048);
    for (int i = 0; i < n; ++i)
        a->getControllerAt(i)->time = static_cast<float>(i) / static_cast<float>(n);
    EXPECT_EQ(a->findController(0.0f, nullptr), a->getControllerAt(0));
    // n is a power of two, so i / n is exact in a float and 0.5 hits key n / 2 exactly; the lookup
    // then returns the key itself, not a blend.
    EXPECT_EQ(a->findController(static_cast<float>(n / 2) / static_cast<float>(n), nullptr), a->getControllerAt(n / 2));
    // The last time is 8191 / 8192, so 1.0 lies past it.
    EXPECT_EQ(a->findController(1.0f, nullptr), nullptr) << "past the last key";
}

// A system's list of affectors, edited at its front, middle and back: each
// add, removal and index lookup costs the same on a list four times longer
// (an add searched the list and shifted what followed).
TEST(ParticleAffectors, SystemAffectorEditsCostTheSameOnALongerList)
{
    struct Holder {
        // Declared before the system, whose initialiser uses it. Members are destroyed in reverse
        // order, so the system goes before the world that shows it.
        ParticleWorld world;
        std::unique_ptr<QXParticleSystem> system = makeSystem(world, "point", 4, 1.0f);
        costatscale::SequenceOps affectors;
        explicit Holder(int n)
        {
            QXParticleSystem* s = system.get();
            affectors = {"affectors",
                         [s] { return s->getAffectorCount(); },
                         [s](int i) -> void* { return s->getAffector(i); },
                         [s](void* p) { return s->getAffectorIndex(static_cast<QXParticleAffector*>(p)); },
                         [s](int i) { s->addAffector(QXParticleSystem::createAffector("colour"), i); },
                         [s](void* p) { s->removeAffector(static_cast<QXParticleAffector*>(p)); }};
            for (int i = 0; i < n; ++i)
                affectors.addFresh(-1);
        }
    };
    Holder small(2048), large(4 * 2048);
    costatscale::expectFlat(costatscale::sequenceForms(small.affectors), costatscale::sequenceForms(large.affectors));
    // The order the edits leave is the list's order.
    QXParticleSystem* s = large.system.get();
    QXParticleAffector* front = QXParticleSystem::createAffector("colour");
    // A new front entry shifts the position of every other one, so the two index lookups below
    // would expose stale stored positions.
    ASSERT_TRUE(s->addAffector(front, 0));
    EXPECT_EQ(s->getAffector(0), front);
    EXPECT_EQ(s->getAffectorIndex(front), 0);
    EXPECT_EQ(s->getAffectorIndex(s->getAffector(100)), 100);
}
