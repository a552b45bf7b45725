// Particle files: reading and writing every emitter and affector kind, the
// values missing elements take, relative paths, and the transform
// affector's keys.
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "particles/QXParticleAffector.h"
#include "particles/QXTransform.h"
#include "particles/QXTransformAffector.h"
#include "tests/particles/ParticleTestSupport.h"

using namespace particles_test;

namespace {

// A file that can't be opened gives an empty string and no error, so a caller has to check for
// that itself.
std::string readData(const std::string& name)
{
    std::ifstream in(std::string(QX_TEST_DATA_DIR) + "/data/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes under a fresh root element. Comparing two of these texts compares all that saveXML writes
// at once, without naming the fields.
std::string saved(QXParticleSystem& system)
{
    QXXMLTree doc;
    doc.init("particle");
    system.saveXML(&doc);
    return doc.saveText();
}

// A system read from the text, as a file url under "fx/".
std::unique_ptr<QXParticleSystem> loaded(ParticleWorld& world, const std::string& text)
{
    // The url comes before the text, because relative names in the file are resolved against its
    // folder while loading.
    auto system = world.add(QXParticleSystem::createObj());
    system->setResUrl("fx/test.particle");
    auto doc = parse(text);
    system->loadXML(doc.get());
    return system;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". Closing tags don't match an opening tag's text, so a transform element counts
// once.
size_t count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

}  // namespace

// The input spells numbers loosely and leaves keys out; the system writes
// them back in the file's canonical form.
TEST(ParticleFiles, EveryAffectorKindLoadsAndSavesToTheExpectedFile)
{
    ParticleWorld world;
    auto system = loaded(world, readData("every_kind.particle"));
    ASSERT_TRUE(system->emitter);
    EXPECT_EQ(system->getAffectorCount(), 13);
    ASSERT_TRUE(system->getTransformAffector());
    EXPECT_EQ(system->getTransformAffector()->getControllerCount(), 2);
    const std::string expected = readData("every_kind.expected.particle");
    // Stops here if the expected file could not be read, so that a missing file isn't reported as
    // a difference in the text.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(saved(*system), expected);
    // The canonical form must be stable: reading it and writing it again may not change a
    // character.
    auto again = loaded(world, saved(*system));
    EXPECT_EQ(saved(*again), expected);
}

TEST(ParticleFiles, EveryEmitterKindRoundTrips)
{
    ParticleWorld world;
    for (const char* kind : {"point", "box", "cylinder", "ellipsoid", "hollow_ellipsoid", "ring", "camber"}) {
        auto system = world.add(QXParticleSystem::createObj());
        system->setEmitter(QXParticleSystem::createEmitter(kind));
        // Both values survive being written with two decimals, so any difference after the round
        // trip comes from reading or writing and not from rounding.
        system->emitter->angle_min = 1.25f;
        system->emitter->colour_range_end = QXColor(0.5f, 0.25f, 1.0f, 0.75f);
        const std::string text = saved(*system);
        EXPECT_NE(text.find(std::string("<emitter type=\"") + kind + "\">"), std::string::npos) << text;
        EXPECT_NE(text.find("<colour_range_end>0.50,0.25,1.00,0.75</colour_range_end>"), std::string::npos);
        auto copy = loaded(world, text);
        EXPECT_EQ(QXParticleSystem::getEmitterType(copy->emitter), kind);
        // Comparing the whole text also covers the emitter's fields that this test leaves at their
        // defaults.
        EXPECT_EQ(saved(*copy), text) << kind;
    }
}

TEST(ParticleFiles, MissingElementsReadAsZero)
{
    ParticleWorld world;
    auto system = loaded(world,
                         "<particle><quota>5</quota><billboard_type>2</billboard_type>"
                         "<center_point>0.3</center_point>"
                         "<emitter type=\"box\"><direction>1</direction>"
                         "<colour_range_start>0.5,0.5</colour_range_start></emitter></particle>");
    EXPECT_EQ(system->quota, 5);
    EXPECT_FALSE(system->local_space);
    // The file says 2, yet the flag is false: a number other than zero is not enough to switch it
    // on.
    EXPECT_FALSE(system->billboard_type);
    // A list that is too short fills from the front, and its missing numbers become 0: "0.3" gives
    // x = 0.3 and y = 0.
    EXPECT_FLOAT_EQ(system->center_point.x, 0.3f);
    EXPECT_FLOAT_EQ(system->center_point.y, 0.0f);
    EXPECT_FLOAT_EQ(system->time_to_live_max, 0.0f);
    ASSERT_TRUE(system->emitter);
    EXPECT_FLOAT_EQ(system->emitter->angle_max, 0.0f);
    EXPECT_FLOAT_EQ(system->emitter->velocity_min, 0.0f);
    EXPECT_FLOAT_EQ(system->emitter->direction.x, 1.0f);
    EXPECT_FLOAT_EQ(system->emitter->direction.z, 0.0f);
    // Two of four colour numbers are given, so green is 0.5 and the missing alpha is 0, not
    // opaque.
    EXPECT_FLOAT_EQ(system->emitter->colour_range_start.g, 0.5f);
    EXPECT_FLOAT_EQ(system->emitter->colour_range_start.a, 0.0f);
    EXPECT_TRUE(system->isInited());
}

TEST(ParticleFiles, UnknownKindsAreSkipped)
{
    ParticleWorld world;
    // The root is called "p" here and the children are read all the same. The vortex is the one
    // affector that counts; the unknown emitter and affector are dropped without failing the load.
    auto system = loaded(world,
                         "<p><emitter type=\"cone\"/><affector type=\"vortex\"/>"
                         "<affector type=\"whirl\"/></p>");
    EXPECT_EQ(system->emitter, nullptr);
    EXPECT_EQ(system->getAffectorCount(), 1);
    // Without an emitter the system leaves the scheduler at its first advance.
    world.frame(16.0f);
    world.frame(16.0f);
    EXPECT_FALSE(system->isVisible());
}

TEST(ParticleFiles, PathsAreWrittenRelativeToTheFileFolder)
{
    ParticleWorld world;
    auto system = loaded(world, "<p><texture>spark.png</texture><entity_file>/other/a.mesh</entity_file></p>");
    // A relative name gets the folder of the file's url, while one that starts with a slash stays
    // as it is. Saving takes the folder off again, so the text matches what was read.
    EXPECT_EQ(system->texture_name, "fx/spark.png");
    EXPECT_EQ(system->entity_file, "/other/a.mesh");
    const std::string text = saved(*system);
    EXPECT_NE(text.find("<texture>spark.png</texture>"), std::string::npos) << text;
    EXPECT_NE(text.find("<entity_file>/other/a.mesh</entity_file>"), std::string::npos) << text;
    // A name ending in a slash names a folder and no file, so it leaves the texture name empty.
    system->setTexName("dir/");
    EXPECT_EQ(system->texture_name, "");
}

TEST(ParticleFiles, TransformWithoutKeysIsNotWritten)
{
    ParticleWorld world;
    auto system = world.add(QXParticleSystem::createObj());
    QXController* key = QXParticleSystem::createController("transform");
    system->addTransformController(key);
    EXPECT_EQ(count(saved(*system), "<transform>"), 1u);
    // With its last key gone the affector must not leave an empty transform element behind, or the
    // copy below would load with an affector.
    system->removeTransformController(key);
    const std::string text = saved(*system);
    EXPECT_EQ(count(text, "<transform>"), 0u);
    auto copy = loaded(world, text);
    EXPECT_EQ(copy->getTransformAffector(), nullptr);
}

TEST(ParticleFiles, MatrixKeysReadTwelveNumbersAndMissingPiecesAreZero)
{
    ParticleWorld world;
    auto system = loaded(world,
                         "<p><transform><use_matrix>1</use_matrix><interpolation>1</interpolation>"
                         "<controller time=\"0\"><matrix>1,0,0,5,0,1,0,6,0,0,1</matrix></controller>"
                         "<controller time=\"1\"/></transform></p>");
    QXTransformAffector* transform = system->getTransformAffector();
    ASSERT_TRUE(transform);
    EXPECT_TRUE(transform->use_matrix);
    auto* first = static_cast<QXTransform*>(transform->getControllerAt(0));
    ASSERT_TRUE(first->matrix);
    // The file lists rows of four, the matrix is stored by columns: the 4th number, 5, lands in
    // m[12] and the 8th, 6, in m[13]. Only eleven numbers are given, so the 12th, m[14], is 0. The
    // last row isn't in the file, and m[15] is 1.
    EXPECT_FLOAT_EQ(first->matrix->m[12], 5.0f);
    EXPECT_FLOAT_EQ(first->matrix->m[13], 6.0f);
    EXPECT_FLOAT_EQ(first->matrix->m[14], 0.0f);
    EXPECT_FLOAT_EQ(first->matrix->m[15], 1.0f);
    auto* second = static_cast<QXTransform*>(transform->getControllerAt(1));
    EXPECT_FALSE(second->matrix);
    // The scale is an exception to missing values reading as zero: it stays 1.
    EXPECT_FLOAT_EQ(second->scale.x, 1.0f);
}

// The position keys of a finite system: halfway through its duration the
// system stands halfway between them.
TEST(ParticleFiles, PositionKeysMoveTheSystem)
{
    ParticleWorld world;
    auto system = makeSystem(world, "point", 10, 0.5f);
    system->durationTime = 2.0f;
    system->initTotalParticles();
    auto* start = static_cast<QXTransform*>(QXParticleSystem::createController("transform"));
    auto* end = static_cast<QXTransform*>(QXParticleSystem::createController("transform"));
    // Key times are fractions of the duration, not seconds: 20 frames of 50 ms are 1 s of 2 s,
    // which is time 0.5 and x = 50. Read as seconds, the system would already stand at 100.
    end->time = 1.0f;
    end->position = QXVector3(100.0f, 0.0f, 0.0f);
    system->addTransformController(start);
    system->addTransformController(end);
    for (int frame = 0; frame < 20; ++frame)
        world.frame(50.0f);
    // The system moves 50 units a second, 2.5 in a frame of 50 ms, so the tolerance allows it to
    // be one frame off.
    EXPECT_NEAR(system->getPositionX(), 50.0f, 2.6f);
    EXPECT_GT(system->getPositionX(), 45.0f);
}

// A matrix key turns an endless system by its angle per 1/30 s of
// simulated time, whatever the frame rate.
TEST(ParticleFiles, MatrixKeysTurnAtTheSameSpeedAtAnyFrameRate)
{
    float angles[2];
    const float rates[2] = {60.0f, 20.0f};
    for (int i = 0; i < 2; ++i) {
        ParticleWorld world;
        auto system = loaded(world,
                             "<p><quota>10</quota><time_to_live_min>1</time_to_live_min>"
                             "<time_to_live_max>1</time_to_live_max><emitter type=\"point\"/>"
                             "<transform><use_matrix>1</use_matrix><interpolation>1</interpolation>"
                             "<controller time=\"0\"><matrix>0.99,-0.17,0,0,0.17,0.99,0,0,0,0,1,0"
                             "</matrix></controller></transform></p>");
        // At 60 frames a second two frames make exactly one 1/30 s step; the tiny extra keeps
        // rounding from leaving them just short of it. The 50 ms frames need none.
        const float ms = 1000.0f / rates[i] + (i == 0 ? 0.0001f : 0.0f);
        // As many frames as the rate, so both runs simulate one second.
        const int frames = static_cast<int>(rates[i]);
        for (int frame = 0; frame < frames; ++frame)
            world.frame(ms);
        // The qualified call reads the sprite's own matrix, whatever a derived class returns from
        // this method.
        const QXMatrix3D& m = system->QXSprite3D::getTransformMatrix();
        // The angle comes from the ratio of two entries in the first column, so the slight growth
        // of each turn (that column is about 1.004 long) cancels out.
        angles[i] = std::atan2(m.m[1], m.m[0]);
    }
    EXPECT_NEAR(angles[0], angles[1], 1e-3f);
    // Two systems that never turned would agree as well, so the angle must also differ from zero.
    EXPECT_GT(std::fabs(angles[0]), 0.01f);
}
