// Where the seven emitter kinds place particles and which velocity they
// give, and how a system changes or refuses its emitter.
#include <cmath>
#include <memory>

#include "particles/QXBoxEmitter.h"
#include "particles/QXEllipsoidEmitter.h"
#include "particles/QXHollowEllipsoidEmitter.h"
#include "particles/QXParticleAffector.h"
#include "particles/QXRingEmitter.h"
#include "tests/particles/ParticleTestSupport.h"

using namespace particles_test;

namespace {

// Unit coordinates of a point of a shape centred at the origin with the
// given full extents.
QXVector3 unitOf(const QXVector3& p, float w, float h, float d)
{
    // Dividing by half of each extent maps the outer surface to length 1, so one comparison serves
    // shapes of any size.
    return QXVector3(p.x / (w / 2), p.y / (h / 2), p.z / (d / 2));
}

// Lets a test run an emitter without giving it to a system: the system here is only passed along
// as an argument. Each call fills a fresh particle and returns it by value, so nothing carries
// over from one draw to the next.
struct Emitting {
    Emitting() { system.reset(QXParticleSystem::createObj()); }
    QXParticle next(QXParticleEmitter& emitter)
    {
        QXParticle particle;
        emitter.initParticle(system.get(), &particle, true);
        return particle;
    }
    std::unique_ptr<QXParticleSystem> system;
};

}  // namespace

// Every point lies in the shell: inside the outer ellipsoid and outside the
// core given by the three inner sizes, each axis with its own, even one
// past the outer radius.
TEST(ParticleEmitters, HollowEllipsoidStaysInItsShell)
{
    // Needed for its constructor, which seeds the random numbers with a fixed value, so the points
    // drawn are the same in each run.
    ParticleWorld world;
    Emitting e;
    struct Case {
        float iw, ih, id;
        bool half;
    };
    // An inner size of 2 reaches past the outer surface along x, yet room is left along y and z,
    // so points can still be found. The negative size must act like its positive value.
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, true},
        {2.0f, 0.5f, 0.5f, false},
        {0.5f, 1.5f, 0.25f, false},
        {-0.5f, 0.75f, 0.5f, false},
    };
    for (const Case& c : cases) {
        QXHollowEllipsoidEmitter emitter;
        emitter.width = 200.0f;
        emitter.height = 100.0f;
        emitter.depth = 60.0f;
        emitter.inner_width = c.iw;
        emitter.inner_height = c.ih;
        emitter.inner_depth = c.id;
        emitter.half_sphere = c.half;
        int outsideCore = 0;
        for (int i = 0; i < 500; ++i) {
            const QXVector3 u = unitOf(e.next(emitter).position, 200.0f, 100.0f, 60.0f);
            EXPECT_LE(u.x * u.x + u.y * u.y + u.z * u.z, 1.0f + 1e-5f);
            // The core's own ellipsoid equation in unit coordinates: 1 or more means outside. For
            // u = (0.6, 0, 0), an inner width of 0.5 gives 0.36 / 0.25 = 1.44, outside; a width of
            // 2 gives 0.36 / 4 = 0.09, inside.
            const float core = u.x * u.x / (c.iw * c.iw) + u.y * u.y / (c.ih * c.ih) + u.z * u.z / (c.id * c.id);
            if (core >= 1.0f - 1e-5f)
                ++outsideCore;
            if (c.half) {
                EXPECT_GE(u.z, 0.0f);
            }
        }
        // Checked once per case as a count, so a wrong core reports one failure with its sizes and
        // not hundreds.
        EXPECT_EQ(outsideCore, 500) << c.iw << " " << c.ih << " " << c.id;
    }
}

// Inner sizes of 0 used to divide by zero, and sizes of 1 or more left no
// room so the search never ended; both now give points of the outer shape.
TEST(ParticleEmitters, HollowEllipsoidWithDegenerateCoreTerminates)
{
    ParticleWorld world;
    Emitting e;
    for (float inner : {0.0f, 1.0f, 2.0f, -1.0f}) {
        QXHollowEllipsoidEmitter emitter;
        emitter.inner_width = emitter.inner_height = emitter.inner_depth = inner;
        // Also sends the velocity through the normal's computation, which must stay finite for
        // these cores too.
        emitter.along_normal = true;
        for (int i = 0; i < 50; ++i) {
            const QXParticle p = e.next(emitter);
            const QXVector3 u = unitOf(p.position, 100.0f, 100.0f, 100.0f);
            // Ends the test at the first bad point, since comparisons with a NaN would say nothing
            // useful.
            ASSERT_TRUE(std::isfinite(u.x) && std::isfinite(u.y) && std::isfinite(u.z)) << inner;
            EXPECT_LE(u.length(), 1.0f + 1e-4f) << inner;
            EXPECT_TRUE(std::isfinite(p.velocity.length()));
        }
    }
}

TEST(ParticleEmitters, RingWithFullInnerSizesUsesTheOuterEllipse)
{
    ParticleWorld world;
    Emitting e;
    QXRingEmitter ring;
    // Inner sizes of 1 leave no width between the two ellipses, so the points must lie on the
    // outer one itself and not merely inside it.
    ring.inner_width = ring.inner_height = 1.0f;
    ring.width = 80.0f;
    ring.height = 40.0f;
    for (int i = 0; i < 50; ++i) {
        const QXVector3 u = unitOf(e.next(ring).position, 80.0f, 40.0f, 100.0f);
        EXPECT_NEAR(u.x * u.x + u.y * u.y, 1.0f, 1e-4f);
    }
}

TEST(ParticleEmitters, DirectionWithoutSpreadAndZeroDirection)
{
    ParticleWorld world;
    Emitting e;
    QXBoxEmitter box;
    box.angle_max = 0.0f;
    // Length 5, so the unit direction is (0, 0.6, 0.8); at the default speed of 100 that gives 60
    // and 80.
    box.direction = QXVector3(0.0f, 3.0f, 4.0f);
    const QXParticle p = e.next(box);
    EXPECT_NEAR(p.velocity.y, 60.0f, 1e-3f);
    EXPECT_NEAR(p.velocity.z, 80.0f, 1e-3f);
    // Emitting normalises the emitter's own direction in place, so a caller reads back the unit
    // vector and not the one it set.
    EXPECT_FLOAT_EQ(box.direction.length(), 1.0f);
    box.direction = QXVector3();
    // A direction of length 0 cannot be normalised; the particle stands still instead of getting a
    // NaN velocity.
    EXPECT_EQ(e.next(box).velocity.length(), 0.0f);
}

TEST(ParticleEmitters, AlongNormalMovesAwayFromTheCentre)
{
    ParticleWorld world;
    Emitting e;
    QXEllipsoidEmitter emitter;
    emitter.along_normal = true;
    emitter.angle_max = 0.0f;
    for (int i = 0; i < 20; ++i) {
        const QXParticle p = e.next(emitter);
        // The emitter sits at the origin, so the position is also the offset from its centre, and
        // a product of 0 or more means the particle does not move inward.
        EXPECT_GE(p.position.dotProduct(p.velocity), 0.0f);
    }
}

TEST(ParticleEmitters, ResetEmitterKeepsCommonSettingsAndPosition)
{
    ParticleWorld world;
    auto system = makeSystem(world, "box", 10, 1.0f);
    auto* box = static_cast<QXBoxEmitter*>(system->emitter);
    box->position = QXVector3(1.0f, 2.0f, 3.0f);
    box->width = 7.0f;
    box->velocity_max = 321.0f;
    box->emission_forever = true;
    // Counts the box before the change. Afterwards the sum must be one lower: the box is deleted,
    // and the ring is counted under neither of these types.
    const int live = QXParticleEmitter::sType.liveCount + QXBoxEmitter::sType.liveCount;
    // Deletes the old emitter, so box must not be used after this line.
    system->resetEmitter("ring");
    auto* ring = dynamic_cast<QXRingEmitter*>(system->emitter);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(QXParticleEmitter::sType.liveCount + QXBoxEmitter::sType.liveCount, live - 1);
    EXPECT_FLOAT_EQ(ring->position.y, 2.0f);
    // The width belongs to the shape and is not carried over: the box's 7 gives way to the ring's
    // default of 100, while the shared settings keep their values.
    EXPECT_FLOAT_EQ(ring->width, 100.0f);
    EXPECT_FLOAT_EQ(ring->inner_width, 0.5f);
    EXPECT_FLOAT_EQ(ring->velocity_max, 321.0f);
    EXPECT_TRUE(system->mEmissionForever);
    // An unknown kind leaves the present emitter in place, settings included.
    system->resetEmitter("square");
    EXPECT_EQ(system->emitter, ring);
}

TEST(ParticleEmitters, KindNames)
{
    const char* names[] = {"point", "box", "cylinder", "ellipsoid", "hollow_ellipsoid", "ring", "camber"};
    for (const char* name : names) {
        std::unique_ptr<QXParticleEmitter> emitter(QXParticleSystem::createEmitter(name));
        ASSERT_TRUE(emitter) << name;
        EXPECT_EQ(QXParticleSystem::getEmitterType(emitter.get()), name);
    }
    EXPECT_EQ(QXParticleSystem::createEmitter("Box"), nullptr);
    std::unique_ptr<QXParticleEmitter> bare(QXParticleEmitter::createObj());
    EXPECT_EQ(QXParticleSystem::getEmitterType(bare.get()), "");
    EXPECT_EQ(QXParticleSystem::getEmitterType(nullptr), "");
}

// An emitter or affector has one owner: a second system refuses it, and a
// replaced emitter is deleted rather than left behind.
TEST(ParticleEmitters, OwnershipOfEmittersAndAffectors)
{
    ParticleWorld world;
    auto a = makeSystem(world, "box", 10, 1.0f);
    auto b = makeSystem(world, "point", 10, 1.0f);
    // An emitter, affector or key another system holds moves: the old owner
    // lets it go, so it never has two.
    QXParticleEmitter* box = a->emitter;
    EXPECT_TRUE(b->setEmitter(box));
    EXPECT_EQ(a->emitter, nullptr);
    EXPECT_EQ(b->emitter, box);
    // Taken after the move, while b holds the box. Setting the ring then deletes the box, and the
    // pointer above is no longer valid.
    const int boxes = QXBoxEmitter::sType.liveCount;
    EXPECT_TRUE(b->setEmitter(QXParticleSystem::createEmitter("ring")));
    EXPECT_EQ(QXBoxEmitter::sType.liveCount, boxes - 1);

    QXParticleAffector* vortex = QXParticleSystem::createAffector("vortex");
    ASSERT_TRUE(a->addAffector(vortex));
    // Adding an affector to the system that already lists it succeeds without listing it twice.
    EXPECT_TRUE(a->addAffector(vortex));
    EXPECT_EQ(a->getAffectorCount(), 1);
    EXPECT_TRUE(b->addAffector(vortex));
    EXPECT_EQ(a->getAffectorCount(), 0);
    ASSERT_TRUE(a->addAffector(vortex));
    std::unique_ptr<QXParticleAffector> loose(QXParticleSystem::createAffector("colour"));
    // Only one affector is listed, so 2 is past the end. After a refusal the object still belongs
    // to the unique_ptr.
    EXPECT_FALSE(a->addAffector(loose.get(), 2));
    EXPECT_FALSE(a->addAffector(loose.get(), -2));
    ASSERT_TRUE(a->addAffector(loose.get(), 0));
    // The system owns it now; the unique_ptr has to let go, or it would be deleted twice.
    QXParticleAffector* colour = loose.release();
    EXPECT_EQ(a->getAffector(0), colour);
    EXPECT_EQ(a->getAffectorIndex(vortex), 1);
    EXPECT_EQ(b->getAffectorIndex(vortex), -1);
    EXPECT_EQ(a->getAffector(2), nullptr);
    EXPECT_TRUE(a->removeAffector(colour));
    // b gave the affector up when a took it back, so it has nothing to remove, and a's list is not
    // touched.
    EXPECT_FALSE(b->removeAffector(vortex));
    EXPECT_EQ(a->getAffectorCount(), 1);

    QXController* key = QXParticleSystem::createController("transform");
    ASSERT_TRUE(a->addTransformController(key));
    EXPECT_TRUE(b->addTransformController(key));
    // Transform keys move between systems in the same way: a lost the key when b added it, so only
    // b can remove it.
    EXPECT_FALSE(a->removeTransformController(key));
    EXPECT_TRUE(b->removeTransformController(key));
}
