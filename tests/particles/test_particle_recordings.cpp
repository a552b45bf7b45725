// Recordings of particle files: the first billboard system to load a file
// is stepped by the step loader into frames that every system of the file
// replays. Frame counts and timing, the folded recordings of endless files,
// the bounds on what is recorded, masters that go away, fair turns between
// recordings, the asset dump and the purge.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXWeakRef.h"
#include "particles/QXParticleLifeFold.h"
#include "particles/QXParticleRenderTemplete.h"
#include "particles/QXParticleSystemRender.h"
#include "particles/QXParticleTemplete.h"
#include "particles/QXParticleTempleteCache.h"
#include "tests/assets/FakeLoader.h"
#include "tests/particles/ParticleTestSupport.h"
#include "tests/support/CostAtScale.h"

using namespace particles_test;

namespace {

// A little over 1/30 s, so that every frame takes one step.
constexpr float kFrame30 = 34.0f;

struct FileSpec {
    int quota = 10;
    float lifeMin = 1.0f;
    float lifeMax = 1.0f;
    float delay = 0.0f;
    float duration = 0.0f;
    float rate = 0.0f;
    bool forever = false;
    bool force = false;
    float speed = 0.0f;
    bool worldSpace = false;
};

std::string particleFile(const FileSpec& f)
{
    std::ostringstream text;
    text << "<particle><quota>" << f.quota << "</quota><texture>spark.png</texture>"
         << "<real_world_space>" << (f.worldSpace ? 1 : 0) << "</real_world_space>"
         << "<local_space>1</local_space><billboard_type>1</billboard_type>"
         << "<center_point>0.5,0.5</center_point><time_to_live_min>" << f.lifeMin << "</time_to_live_min>"
         << "<time_to_live_max>" << f.lifeMax << "</time_to_live_max><delayTime>" << f.delay
         << "</delayTime><durationTime>" << f.duration << "</durationTime>"
         << "<emitter type=\"point\"><direction>1,0,0</direction><angle_max>0</angle_max>"
         << "<emission_force>" << (f.force ? 1 : 0) << "</emission_force><emission_forever>" << (f.forever ? 1 : 0)
         << "</emission_forever><emission_rate>" << f.rate << "</emission_rate><velocity_min>" << f.speed
         << "</velocity_min><velocity_max>" << f.speed << "</velocity_max><particle_width_min>4</particle_width_min>"
         << "<particle_width_max>4</particle_width_max><equal_width_height>1</equal_width_height>"
         << "<colour_range_start>1,1,1,1</colour_range_start><colour_range_end>1,1,1,1</colour_range_end>"
         << "</emitter></particle>";
    return text.str();
}

struct Counter {
    int calls = 0;
    void on(void*) { ++calls; }
    QXFunction fn() { return QXFunction::fromMethod(this, &Counter::on); }
};

class ParticleRecordingTest : public ::testing::Test {
protected:
    void SetUp() override { QXParticleTempleteCache::instance().clear(); }
    void TearDown() override
    {
        world.root.removeChildren();
        QXParticleTempleteCache::instance().clear();
        QXParticleTempleteCache::instance().setByteLimit(QXParticleTempleteCache::kDefaultByteLimit);
    }

    // A billboard system under the world's root, loading the text as url.
    std::unique_ptr<QXParticleSystemRender> load(const std::string& url, const std::string& text)
    {
        auto system = world.add(QXParticleSystemRender::createObj());
        system->setResUrl(url);
        auto doc = parse(text);
        system->loadXML(doc.get());
        return system;
    }

    // Runs the step loader until nothing is left; the number of units.
    int record(int limit = 100000)
    {
        int units = 0;
        while (loader.loadStep() && units < limit)
            ++units;
        return units;
    }

    ParticleWorld world;
    QXStepLoader loader;
};

}  // namespace

TEST_F(ParticleRecordingTest, FirstFrameShowsTheMasterOneStepAfterItsDelay)
{
    // One particle moving 30 units a second along x: frame k holds it at
    // delay + (k + 1) / 30 s, k + 1 units from the start.
    FileSpec f;
    f.quota = 1;
    f.force = true;
    f.speed = 30.0f;
    f.lifeMin = f.lifeMax = 0.5f;
    f.delay = 0.25f;
    f.duration = 0.1f;
    auto master = load("fx/one.particle", particleFile(f));
    QXParticleTemplete* recording = master->getTemplete();
    ASSERT_TRUE(recording);
    EXPECT_TRUE(master->mRecording);
    record();
    ASSERT_EQ(recording->getState(), QXParticleTemplete::FINISHED);
    EXPECT_FALSE(master->mRecording);
    const auto& frames = recording->getFrames();
    ASSERT_GE(frames.size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
        ASSERT_EQ(frames[k]->count, 1) << k;
        ASSERT_EQ(frames[k]->vertices.size(), 44u);
        EXPECT_NEAR(frames[k]->vertices[0], static_cast<float>(k + 1), 1e-3f) << k;
    }
}

TEST_F(ParticleRecordingTest, FiniteFileRecordsUntilTheLastParticleDiesAndReplaysThenPlaysOut)
{
    // Delay 0.5 s, duration 1 s, lives of 0.5 s: frames for recorded times
    // 0.533 s up to about 2.0 s.
    FileSpec f;
    f.delay = 0.5f;
    f.duration = 1.0f;
    f.lifeMin = f.lifeMax = 0.5f;
    f.rate = 10.0f;
    auto master = load("fx/finite.particle", particleFile(f));
    auto replay = load("fx/finite.particle", particleFile(f));
    QXParticleTemplete* recording = master->getTemplete();
    ASSERT_TRUE(recording);
    EXPECT_EQ(replay->getTemplete(), recording);
    EXPECT_EQ(QXParticleTempleteCache::instance().size(), 1u);
    record();
    ASSERT_EQ(recording->getState(), QXParticleTemplete::FINISHED);
    const int frames = recording->getFrameCount();
    EXPECT_GE(frames, 43);
    EXPECT_LE(frames, 45);
    EXPECT_NEAR(recording->getRecordTime(), 2.0f, 0.05f);
    int particles = 0;
    for (const auto& frame : recording->getFrames())
        particles += frame->count;
    EXPECT_EQ(recording->getParticleCount(), particles);

    // Replay: frame 0 once the elapsed time passes 0.533 s, then one frame per
    // step, and OBJ_PLAYOUT once the frames run out.
    Counter playout;
    replay->addEventListener(QXObjEvent::OBJ_PLAYOUT, playout.fn());
    world.frame(0.0f);
    float firstFrameAt = -1.0f;
    int steps = 0;
    for (int frame = 0; frame < 200 && replay->isVisible(); ++frame) {
        world.frame(kFrame30);
        if (replay->getReplayFrame() >= 0 && firstFrameAt < 0.0f)
            firstFrameAt = replay->mElapsed;
        if (replay->getReplayFrame() >= 0)
            ++steps;
    }
    EXPECT_EQ(playout.calls, 1);
    EXPECT_FALSE(replay->isVisible());
    EXPECT_EQ(replay->getLiveCount(), 0);
    EXPECT_GE(firstFrameAt, 0.5f);
    EXPECT_LT(firstFrameAt, 0.5f + 2.0f / 30.0f);
    // Frames of 34 ms skip one recorded frame in about fifty.
    EXPECT_NEAR(steps, frames, 2);
}

TEST_F(ParticleRecordingTest, EndlessFileFoldsIntoOneCycleOfFrames)
{
    // Quota 10, life 1 s, rate 0 (10 a second): a cycle of 1 s, about 30
    // frames, each holding the particles alive at its phase of the cycle.
    FileSpec f;
    auto master = load("fx/endless.particle", particleFile(f));
    QXParticleTemplete* recording = master->getTemplete();
    ASSERT_TRUE(dynamic_cast<QXParticleRenderLifeTemplete*>(recording));
    record();
    ASSERT_EQ(recording->getState(), QXParticleTemplete::FINISHED);
    EXPECT_GE(recording->getFrameCount(), 29);
    EXPECT_LE(recording->getFrameCount(), 31);
    // Every record lived once, about 30 steps each.
    EXPECT_GE(recording->getParticleCount(), 10 * 29);
    EXPECT_LE(recording->getParticleCount(), 10 * 32);
    for (const auto& frame : recording->getFrames()) {
        EXPECT_GE(frame->count, 8);
        EXPECT_LE(frame->count, 12);
    }

    // An endless replay cycles and never plays out.
    Counter playout;
    master->addEventListener(QXObjEvent::OBJ_PLAYOUT, playout.fn());
    for (int frame = 0; frame < 300; ++frame)
        world.frame(kFrame30);
    EXPECT_EQ(playout.calls, 0);
    EXPECT_TRUE(master->isVisible());
    EXPECT_GT(master->getLiveCount(), 0);
}

TEST_F(ParticleRecordingTest, FilesThatCannotBeFoldedAreSimulatedLive)
{
    // Zero lives give a cycle of 0 s, and an infinite default rate a NaN
    // one: neither is recorded (the fold would never find a frame), and the
    // system simulates live instead of showing nothing.
    struct Case {
        const char* name;
        float life;
        float rate;
    };
    const Case cases[] = {{"zero lives", 0.0f, 0.0f}, {"zero lives with a rate", 0.0f, 5.0f}};
    for (const Case& c : cases) {
        FileSpec f;
        f.lifeMin = f.lifeMax = c.life;
        f.rate = c.rate;
        auto system = load(std::string("fx/") + c.name + ".particle", particleFile(f));
        EXPECT_FALSE(system->getTemplete()) << c.name;
        EXPECT_FALSE(system->mUseTemplete) << c.name;
        EXPECT_FALSE(system->mRecording) << c.name;
        EXPECT_EQ(record(), 0) << c.name;
    }
    EXPECT_EQ(QXParticleTempleteCache::instance().size(), 0u);
}

TEST(ParticleLifeFold, FrameChoiceAlwaysStartsWithANewFrame)
{
    struct Case {
        float cycle;
        float d;
        int frames;
        int expected;
    };
    const Case cases[] = {
        {1.0f, 0.5f, 0, -1},     // inside the first cycle: a new frame
        {0.0f, 0.0333f, 0, -1},  // no frame yet: always a new one
        {1.0f, 1.0333f, 30, 0},  // just past the cycle: back to the first
        {1.0f, 1.5f, 30, 14},    // (0.499 x 30) rounded, less one
        {1.0f, 5.0f, 30, 29},    // (3.999 x 30 = 120) - 1, folded into 30
        {0.1f, 1.0f, 3, 2},      // 26 folded into 3 frames
    };
    for (const Case& c : cases)
        EXPECT_EQ(QXParticleLifeFold::chooseFrame(c.cycle, c.d, c.frames), c.expected)
            << c.cycle << " " << c.d << " " << c.frames;
}

TEST_F(ParticleRecordingTest, RecordingsEndWithinTheirBounds)
{
    // A huge life keeps a finite file's particles alive, and an endless
    // file whose cycle is huge never sees all its records die: both stop at
    // the bound on recorded time and frames.
    struct Case {
        const char* name;
        float duration;
        float life;
        float rate;
    };
    const Case cases[] = {{"finite", 0.5f, 1000.0f, 5.0f}, {"endless", 0.0f, 1000.0f, 0.0f}};
    for (const Case& c : cases) {
        FileSpec f;
        f.duration = c.duration;
        f.lifeMin = f.lifeMax = c.life;
        f.rate = c.rate;
        auto master = load(std::string("fx/") + c.name + "-long.particle", particleFile(f));
        QXParticleTemplete* recording = master->getTemplete();
        ASSERT_TRUE(recording) << c.name;
        const int units = record();
        EXPECT_EQ(recording->getState(), QXParticleTemplete::FINISHED) << c.name;
        EXPECT_LE(recording->getFrameCount(), QXParticleTemplete::kMaxFrames) << c.name;
        EXPECT_GE(recording->getFrameCount(), QXParticleTemplete::kMaxFrames - 1) << c.name;
        EXPECT_LE(units, QXParticleTemplete::kMaxFrames + 2) << c.name;
        EXPECT_FALSE(master->mRecording) << c.name;
    }
}

TEST_F(ParticleRecordingTest, AMasterThatGoesMidRecordingDropsItsRecording)
{
    FileSpec f;
    f.duration = 2.0f;
    f.rate = 10.0f;
    for (bool deleted : {false, true}) {
        auto master = load("fx/gone.particle", particleFile(f));
        QXParticleTemplete* recording = master->getTemplete();
        ASSERT_TRUE(recording);
        for (int i = 0; i < 5; ++i)
            loader.loadStep();
        EXPECT_EQ(recording->getFrameCount(), 5);
        if (deleted) {
            // Deleted without dispose: the recording finds its master gone
            // at its next step.
            world.root.removeChild(master.get());
            master.reset();
        } else {
            master->dispose();
            EXPECT_FALSE(master->mRecording);
            EXPECT_EQ(QXParticleTempleteCache::instance().size(), 0u);
        }
        record();
        EXPECT_EQ(QXParticleTempleteCache::instance().size(), 0u) << deleted;
        // The next system of the file records it afresh.
        auto next = load("fx/gone.particle", particleFile(f));
        ASSERT_TRUE(next->getTemplete());
        EXPECT_TRUE(next->mRecording);
        record();
        EXPECT_EQ(next->getTemplete()->getState(), QXParticleTemplete::FINISHED);
        world.root.removeChild(next.get());
        next->dispose();
        next.reset();
        if (master) {
            world.root.removeChild(master.get());
            master.reset();
        }
        QXParticleTempleteCache::instance().clear();
    }
}

// Two systems of a long file, the first (the master) gone before its
// recording ends in each way a script lets it go: the second takes the file
// over, records it afresh, replays it whole and plays out once. A third
// system that waited too replays the second's recording.
TEST_F(ParticleRecordingTest, SystemsWaitingOnARecordingWhoseMasterWentStillPlayItOut)
{
    FileSpec f;
    f.duration = 1.0f;
    f.lifeMin = f.lifeMax = 0.5f;
    f.rate = 10.0f;
    const std::string url = "fx/long.particle";
    QXAssets assets;
    assets.useModules(testModules());
    assets_test::FakeNetwork net;
    assets_test::useFakeLoaders(assets, net);
    // The asset queue keeps what it read; more answers than reads anyway.
    for (int i = 0; i < 4; ++i) {
        net.succeed(url, particleFile(f));
        net.succeed("fx/other.particle", particleFile(FileSpec()));
    }
    auto alone = load("fx/long-alone.particle", particleFile(f));
    record();
    const int expectedFrames = alone->getTemplete()->getFrameCount();
    ASSERT_GT(expectedFrames, 30);

    for (const char* how : {"disposed", "deleted", "another file"}) {
        SCOPED_TRACE(how);
        auto master = world.add(QXParticleSystemRender::createObj());
        master->setParticleFile(url);
        for (int i = 0; i < 20 && !master->getTemplete(); ++i)
            assets.loadStep();
        QXParticleTemplete* first = master->getTemplete();
        ASSERT_TRUE(first);
        ASSERT_TRUE(master->mRecording);
        auto waiter = world.add(QXParticleSystemRender::createObj());
        waiter->setParticleFile(url);
        auto third = world.add(QXParticleSystemRender::createObj());
        third->setParticleFile(url);
        for (int i = 0; i < 20 && !third->getTemplete(); ++i)
            assets.loadStep();
        ASSERT_EQ(waiter->getTemplete(), first);
        ASSERT_EQ(third->getTemplete(), first);
        for (int i = 0; i < 5; ++i)
            loader.loadStep();
        ASSERT_EQ(first->getState(), QXParticleTemplete::RECORDING);

        if (std::string(how) == "disposed") {
            master->dispose();
        } else if (std::string(how) == "deleted") {
            world.root.removeChild(master.get());
            master.reset();
        } else {
            master->setParticleFile("fx/other.particle");
            for (int i = 0; i < 20 && master->getTemplete() == first; ++i)
                assets.loadStep();
            ASSERT_NE(master->getTemplete(), first);
        }

        Counter playout, thirdPlayout;
        waiter->addEventListener(QXObjEvent::OBJ_PLAYOUT, playout.fn());
        third->addEventListener(QXObjEvent::OBJ_PLAYOUT, thirdPlayout.fn());
        int drawn = 0;
        for (int frame = 0; frame < 300 && (playout.calls == 0 || thirdPlayout.calls == 0); ++frame) {
            world.frame(kFrame30);
            record();
            drawn += waiter->getLiveCount() > 0 ? 1 : 0;
        }
        EXPECT_EQ(playout.calls, 1);
        EXPECT_EQ(thirdPlayout.calls, 1);
        EXPECT_GT(drawn, 20);
        ASSERT_TRUE(waiter->getTemplete());
        EXPECT_NE(waiter->getTemplete(), first);
        EXPECT_EQ(waiter->getTemplete()->getState(), QXParticleTemplete::FINISHED);
        EXPECT_EQ(waiter->getTemplete()->getFrameCount(), expectedFrames);
        EXPECT_EQ(third->getTemplete(), waiter->getTemplete());
        EXPECT_EQ(QXParticleTempleteCache::instance().find(url), waiter->getTemplete());
        for (auto* system : {master.get(), waiter.get(), third.get()}) {
            if (!system)
                continue;
            world.root.removeChild(system);
            system->dispose();
        }
        QXParticleTempleteCache::instance().clear();
    }
}

// A quota above the largest is never stepped, also while the system is
// being recorded: the recording ends with what it has instead of sizing the
// pool (and the quads) to that quota.
TEST_F(ParticleRecordingTest, AMasterGivenAQuotaAboveTheLargestStopsBeingStepped)
{
    FileSpec f;
    f.duration = 2.0f;
    f.rate = 10.0f;
    for (int quota : {31, 40, 100000000}) {
        const std::string url = "fx/quota" + std::to_string(quota) + ".particle";
        auto master = load(url, particleFile(f));
        QXParticleTemplete* recording = master->getTemplete();
        ASSERT_TRUE(recording) << quota;
        for (int i = 0; i < 5; ++i)
            loader.loadStep();
        ASSERT_EQ(recording->getFrameCount(), 5) << quota;
        master->quota = quota;
        record(1000);
        EXPECT_EQ(recording->getState(), QXParticleTemplete::FINISHED) << quota;
        EXPECT_EQ(recording->getFrameCount(), 5) << quota;
        EXPECT_FALSE(master->mRecording) << quota;
        EXPECT_LE(master->getPoolSize(), QXParticleSystem::kMaxQuota) << quota;
        EXPECT_LE(master->getCapacity(), static_cast<uint32_t>(QXParticleSystem::kMaxQuota)) << quota;
        world.root.removeChild(master.get());
    }
}

// A master that loads another file before its recording ends lets go of
// that recording, as a disposed one does: the two files are not recorded
// into each other, and the next system of the first file records it afresh.
TEST_F(ParticleRecordingTest, AMasterLoadingAnotherFileLetsGoOfItsUnfinishedRecording)
{
    FileSpec finite;
    finite.duration = 1.0f;
    finite.rate = 10.0f;
    FileSpec endless;
    auto first = load("fx/fin.particle", particleFile(finite));
    QXParticleTemplete* abandoned = first->getTemplete();
    ASSERT_TRUE(abandoned);
    first->setResUrl("fx/endless.particle");
    auto doc = parse(particleFile(endless));
    first->loadXML(doc.get());
    QXParticleTemplete* endlessRecording = first->getTemplete();
    ASSERT_TRUE(endlessRecording);
    EXPECT_NE(endlessRecording, abandoned);
    EXPECT_EQ(QXParticleTempleteCache::instance().find("fx/fin.particle"), nullptr);

    auto second = load("fx/fin.particle", particleFile(finite));
    QXParticleTemplete* finRecording = second->getTemplete();
    ASSERT_TRUE(finRecording);
    EXPECT_TRUE(second->mRecording);
    // The same file recorded on its own, for comparison.
    auto alone = load("fx/fin-alone.particle", particleFile(finite));
    record();
    ASSERT_EQ(finRecording->getState(), QXParticleTemplete::FINISHED);
    ASSERT_EQ(endlessRecording->getState(), QXParticleTemplete::FINISHED);
    const QXParticleTemplete* reference = alone->getTemplete();
    ASSERT_EQ(reference->getState(), QXParticleTemplete::FINISHED);
    ASSERT_GT(reference->getFrameCount(), 50);
    ASSERT_EQ(finRecording->getFrameCount(), reference->getFrameCount());
    for (int i = 0; i < reference->getFrameCount(); ++i)
        EXPECT_EQ(finRecording->getFrames()[i]->count, reference->getFrames()[i]->count) << "frame " << i;
    EXPECT_GE(endlessRecording->getFrameCount(), 29);
    EXPECT_LE(endlessRecording->getFrameCount(), 31);

    Counter playout;
    second->addEventListener(QXObjEvent::OBJ_PLAYOUT, playout.fn());
    world.frame(0.0f);
    int frames = 0;
    int endlessShown = 0;
    for (; frames < 200 && playout.calls == 0; ++frames) {
        world.frame(kFrame30);
        endlessShown += first->getLiveCount() > 0 ? 1 : 0;
    }
    EXPECT_EQ(playout.calls, 1);
    // Frame k shows the time (k + 1) / 30 s: the replay ends once it has
    // shown them all.
    EXPECT_NEAR(second->mElapsed, (reference->getFrameCount() + 1) / 30.0f, 0.07f);
    EXPECT_EQ(endlessShown, frames);
}

// A recorded master bakes its own placement into the recorded quads, in
// world space too, and its recording's box measures them there.
TEST_F(ParticleRecordingTest, TheRecordingsBoxHoldsTheQuadsWhereTheMasterStands)
{
    for (bool worldSpace : {false, true}) {
        FileSpec f;
        f.duration = 0.5f;
        f.rate = 10.0f;
        f.worldSpace = worldSpace;
        auto master = load(worldSpace ? "fx/placed-world.particle" : "fx/placed.particle", particleFile(f));
        master->setPosition(500.0f, 0.0f, 0.0f);
        QXParticleTemplete* recording = master->getTemplete();
        ASSERT_TRUE(recording) << worldSpace;
        record();
        ASSERT_EQ(recording->getState(), QXParticleTemplete::FINISHED) << worldSpace;
        const QXAxisBox& box = recording->getBox();
        ASSERT_FALSE(box.empty) << worldSpace;
        // Particles of 4 units standing at the emitter.
        EXPECT_FLOAT_EQ(box.minimum.x, 498.0f) << worldSpace;
        EXPECT_FLOAT_EQ(box.maximum.x, 502.0f) << worldSpace;
        world.root.removeChild(master.get());
    }
}

TEST_F(ParticleRecordingTest, RecordingsTakeTurnsInTheStepLoader)
{
    FileSpec f;
    f.duration = 3.0f;
    f.rate = 10.0f;
    auto a = load("fx/a.particle", particleFile(f));
    auto b = load("fx/b.particle", particleFile(f));
    auto c = load("fx/c.particle", particleFile(f));
    for (int i = 0; i < 30; ++i)
        loader.loadStep();
    for (auto* system : {a.get(), b.get(), c.get()})
        EXPECT_EQ(system->getTemplete()->getFrameCount(), 10);
    // One step in the loader serves them all.
    EXPECT_EQ(loader.getSteps().size(), 1u);
}

TEST_F(ParticleRecordingTest, ThreeSystemsOfOneFileShareOneRecordingInTheDump)
{
    QXAssets assets;
    assets.useModules(testModules());
    FileSpec f;
    f.duration = 0.5f;
    f.rate = 10.0f;
    auto one = load("fx/shared.particle", particleFile(f));
    auto two = load("fx/shared.particle", particleFile(f));
    auto three = load("fx/shared.particle", particleFile(f));
    EXPECT_EQ(one->getTemplete(), two->getTemplete());
    EXPECT_EQ(one->getTemplete(), three->getTemplete());
    testing::internal::CaptureStdout();
    QXAssets::DUMP();
    QXAssets::DUMP("ParticleTempletes");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ParticleTempletes\t1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ParticleTempletes\t1\nfx/shared.particle\n"), std::string::npos) << out;
}

TEST_F(ParticleRecordingTest, ThePurgeFreesRecordingsNoSystemHolds)
{
    FileSpec f;
    f.duration = 0.3f;
    f.rate = 10.0f;
    auto held = load("fx/held.particle", particleFile(f));
    auto idle = load("fx/idle.particle", particleFile(f));
    record();
    QXParticleTemplete* idleRecording = idle->getTemplete();
    ASSERT_TRUE(idleRecording);
    EXPECT_GT(idleRecording->getFrameCount(), 0);
    // The idle file's only system goes: the cache is its last holder.
    world.root.removeChild(idle.get());
    idle->dispose();
    EXPECT_EQ(idleRecording->refCount, 1);
    QXWeakRef<QXParticleTemplete> watch(idleRecording);

    // The resource purge reaches the cache through the asset queue.
    QXAssets assets;
    assets.useModules(testModules());
    const QXParticleTempleteService* service = assets.particleTempletes();
    ASSERT_TRUE(service && service->purge);
    QXParticleTempleteCache& cache = QXParticleTempleteCache::instance();
    service->purge(100000, 180000);
    EXPECT_EQ(cache.size(), 2u) << "used too recently";
    service->purge(180001, 180000);
    EXPECT_EQ(cache.urls(), std::vector<std::string>{"fx/held.particle"});
    EXPECT_FALSE(watch) << "nothing holds it any more";
    EXPECT_EQ(held->getTemplete()->getState(), QXParticleTemplete::FINISHED);
}

// Taking recordings out of the cache (the purge does it for every idle one)
// costs each the same however many the cache holds: 64 removals from a
// cache of n and of 4n recordings, the last ones in url order.
TEST_F(ParticleRecordingTest, RemovalsCostTheSameInALargerCache)
{
    constexpr int kRemoved = 64;
    QXParticleTempleteCache& cache = QXParticleTempleteCache::instance();
    std::vector<QXParticleTemplete*> made;
    auto url = [](size_t i) {
        char name[32];
        std::snprintf(name, sizeof name, "fx/%06zu.particle", i);
        return std::string(name);
    };
    auto fillTo = [&](size_t n) {
        while (made.size() < n) {
            made.push_back(new QXParticleTemplete());
            // The cache's count, and the test's own, which outlives removals.
            QXParticleTemplete::retainRef(made.back());
            cache.add(url(made.size() - 1), made.back());
        }
        while (made.size() > n) {
            cache.remove(made.back());
            QXParticleTemplete::releaseRef(made.back());
            made.pop_back();
        }
    };
    auto removals = [&](size_t n) {
        fillTo(n);
        const double started = costatscale::threadSeconds();
        for (size_t i = n - kRemoved; i < n; ++i)
            cache.remove(made[i]);
        const double took = costatscale::threadSeconds() - started;
        EXPECT_EQ(cache.size(), n - kRemoved);
        for (size_t i = n - kRemoved; i < n; ++i) {
            QXParticleTemplete::retainRef(made[i]);
            cache.add(url(i), made[i]);
        }
        return took;
    };
    costatscale::Costs costs{"64 removals", 1e30, 1e30};
    for (int run = 0; run < 5; ++run) {
        costs.small = std::min(costs.small, removals(1024));
        costs.large = std::min(costs.large, removals(4 * 1024));
    }
    std::printf("%s\n", costs.text().c_str());
    EXPECT_TRUE(costs.flat()) << costs.text();
    fillTo(0);
    EXPECT_EQ(cache.size(), 0u);
}

// One file named several ways is one file on the disk, and one recording.
TEST_F(ParticleRecordingTest, OneFileNamedSeveralWaysIsRecordedOnce)
{
    FileSpec f;
    f.duration = 0.3f;
    f.rate = 10.0f;
    const char* spellings[] = {"fx/p.particle",  "./fx/p.particle",      "fx/./p.particle",
                               "fx//p.particle", "fx/sub/../p.particle", "././fx/p.particle"};
    std::vector<std::unique_ptr<QXParticleSystemRender>> systems;
    for (const char* url : spellings)
        systems.push_back(load(url, particleFile(f)));
    QXParticleTemplete* recording = systems.front()->getTemplete();
    ASSERT_TRUE(recording);
    for (size_t i = 0; i < systems.size(); ++i)
        EXPECT_EQ(systems[i]->getTemplete(), recording) << spellings[i];
    EXPECT_EQ(QXParticleTempleteCache::instance().size(), 1u);

    // Names of other files, or that the loader resolves elsewhere, stay apart.
    struct Case {
        const char* url;
        const char* key;
    };
    const Case keys[] = {
        {"p.particle", "p.particle"},
        {"./p.particle", "p.particle"},
        {"/fx/./p.particle", "/fx/p.particle"},
        {"../fx/p.particle", "../fx/p.particle"},
        {"fx/../../p.particle", "../p.particle"},
        {"/../p.particle", "/p.particle"},
        {"http://host/./p.particle", "http://host/./p.particle"},
        {"fx\\..\\p.particle", "fx\\..\\p.particle"},
    };
    for (const Case& c : keys)
        EXPECT_EQ(QXParticleTempleteCache::keyOf(c.url), c.key) << c.url;
}

// All recordings together stay within the cache's byte total: files past it
// are simulated live, a recording settles at what it holds once it ends,
// and a total lowered while one records ends it with the frames it has.
TEST_F(ParticleRecordingTest, RecordingsStayWithinTheirByteTotal)
{
    QXParticleTempleteCache& cache = QXParticleTempleteCache::instance();
    FileSpec f;
    f.duration = 0.5f;
    f.rate = 20.0f;
    f.lifeMin = f.lifeMax = 0.5f;
    {
        // What one recording of the file is admitted with.
        auto probe = load("fx/probe.particle", particleFile(f));
        ASSERT_TRUE(probe->getTemplete());
        const size_t admitted = cache.heldBytes();
        ASSERT_GT(admitted, 0u);
        world.root.removeChild(probe.get());
        probe->dispose();
        cache.clear();
        EXPECT_EQ(cache.heldBytes(), 0u);
        cache.setByteLimit(admitted * 5 / 2);
    }
    std::vector<std::unique_ptr<QXParticleSystemRender>> systems;
    for (int i = 0; i < 4; ++i)
        systems.push_back(load("fx/file" + std::to_string(i) + ".particle", particleFile(f)));
    const bool recorded[] = {true, true, false, false};
    for (size_t i = 0; i < systems.size(); ++i) {
        EXPECT_EQ(systems[i]->getTemplete() != nullptr, recorded[i]) << i;
        EXPECT_EQ(systems[i]->mUseTemplete, recorded[i]) << i;
    }
    EXPECT_LE(cache.heldBytes(), cache.byteLimit());
    record();
    size_t held = 0;
    for (int i = 0; i < 2; ++i) {
        QXParticleTemplete* recording = systems[static_cast<size_t>(i)]->getTemplete();
        ASSERT_EQ(recording->getState(), QXParticleTemplete::FINISHED);
        EXPECT_GT(recording->getParticleCount(), 0);
        held += recording->heldBytes();
    }
    EXPECT_EQ(cache.heldBytes(), held) << "each recording settles at what it holds";
    // The refused files are shown live, and the room given back admits the
    // next file.
    world.frame(0.0f);
    for (int step = 0; step < 10; ++step)
        world.frame(kFrame30);
    EXPECT_GT(systems[2]->getLiveCount(), 0);
    auto later = load("fx/later.particle", particleFile(f));
    EXPECT_TRUE(later->getTemplete());
}

// A recording is admitted with the most its file can record, so that one
// admitted is never cut short by the total: what each kind of file records
// stays within what it was admitted with.
TEST_F(ParticleRecordingTest, ARecordingHoldsNoMoreThanItWasAdmittedWith)
{
    struct Case {
        const char* name;
        FileSpec file;
    };
    auto spec = [](float duration, float life, float rate, float delay, bool world) {
        FileSpec f;
        f.quota = 30;
        f.duration = duration;
        f.lifeMin = life / 2.0f;
        f.lifeMax = life;
        f.rate = rate;
        f.delay = delay;
        f.worldSpace = world;
        return f;
    };
    const Case cases[] = {
        {"finite", spec(0.5f, 0.4f, 60.0f, 0.0f, false)},
        {"finite after a delay", spec(0.3f, 0.6f, 100.0f, 0.5f, false)},
        {"endless", spec(0.0f, 0.5f, 0.0f, 0.0f, false)},
        {"endless slow", spec(0.0f, 0.3f, 5.0f, 0.0f, false)},
        {"endless in the world", spec(0.0f, 0.4f, 0.0f, 0.0f, true)},
    };
    QXParticleTempleteCache& cache = QXParticleTempleteCache::instance();
    for (const Case& c : cases) {
        cache.clear();
        auto system = load(std::string("fx/") + c.name + ".particle", particleFile(c.file));
        QXParticleTemplete* recording = system->getTemplete();
        ASSERT_TRUE(recording) << c.name;
        const size_t admitted = cache.heldBytes();
        record();
        ASSERT_EQ(recording->getState(), QXParticleTemplete::FINISHED) << c.name;
        EXPECT_GT(recording->getParticleCount(), 0) << c.name;
        EXPECT_LE(recording->heldBytes(), admitted) << c.name;
        EXPECT_EQ(cache.heldBytes(), recording->heldBytes()) << c.name;
        world.root.removeChild(system.get());
    }
}

TEST_F(ParticleRecordingTest, EditorModeSimulatesLiveButReplaysAnExistingRecording)
{
    FileSpec f;
    f.duration = 0.5f;
    f.rate = 10.0f;
    QXAssets::FOR_EDITOR = true;
    auto live = load("fx/editor.particle", particleFile(f));
    EXPECT_FALSE(live->mUseTemplete);
    EXPECT_FALSE(live->getTemplete());
    EXPECT_EQ(QXParticleTempleteCache::instance().size(), 0u);
    QXAssets::FOR_EDITOR = false;
    auto master = load("fx/editor.particle", particleFile(f));
    QXAssets::FOR_EDITOR = true;
    auto replay = load("fx/editor.particle", particleFile(f));
    QXAssets::FOR_EDITOR = false;
    EXPECT_TRUE(replay->mUseTemplete);
    EXPECT_EQ(replay->getTemplete(), master->getTemplete());
    // The live system steps on its own.
    for (int frame = 0; frame < 10; ++frame)
        world.frame(kFrame30);
    EXPECT_GT(live->getLiveCount(), 0);
}

// A listener may delete the system at the end of a replay or when a file has
// been read into it (as the master, or taking an existing recording): the
// system does nothing more after the dispatch.
TEST_F(ParticleRecordingTest, ASystemDeletedByItsListenerDoesNothingMore)
{
    FileSpec f;
    f.duration = 0.5f;
    f.lifeMin = f.lifeMax = 0.25f;
    f.rate = 10.0f;
    const std::string file = particleFile(f);
    auto master = load("fx/gone.particle", file);
    record();
    ASSERT_EQ(master->getTemplete()->getState(), QXParticleTemplete::FINISHED);

    // At the end of the replay.
    auto replay = load("fx/gone.particle", file);
    Deleter atEnd;
    atEnd.target = replay.release();
    QXWeakRef<QXParticleSystem> replaying(atEnd.target);
    atEnd.target->addEventListener(QXObjEvent::OBJ_PLAYOUT, atEnd.fn());
    for (int frame = 0; frame < 200 && replaying; ++frame)
        replaying->advance(kFrame30);
    EXPECT_EQ(atEnd.calls, 1);
    EXPECT_FALSE(replaying);

    // Once the file is read, along both ways of reading it.
    for (const char* url : {"fx/gone.particle", "fx/new.particle"}) {
        Deleter atInit;
        atInit.target = world.add(QXParticleSystemRender::createObj()).release();
        QXWeakRef<QXParticleSystem> reading(atInit.target);
        atInit.target->setResUrl(url);
        atInit.target->addEventListener(QXObjEvent::OBJ_INITED, atInit.fn());
        auto doc = parse(file);
        atInit.target->loadXML(doc.get());
        EXPECT_EQ(atInit.calls, 1) << url;
        EXPECT_FALSE(reading) << url;
    }
}

// The last count on a recording may go from a listener inside work that
// goes on reading it (a copy of its settings whose old entities' dispose
// ran a script): it is freed once the engine has left that work.
TEST(ParticleRecordingCounts, TheLastCountGivenBackInsideAScriptCallFreesTheRecordingAfterIt)
{
    auto* recording = new QXParticleRenderTemplete();
    QXWeakRef<QXParticleTemplete> watch(recording);
    {
        QXParticleTempleteRef held;
        held.reset(recording);
        // The count it was made with (the cache's) goes first.
        QXParticleTemplete::releaseRef(recording);
        ASSERT_EQ(watch.get(), recording);
        QXLifetime::CallScope inside;
        held.reset();
        EXPECT_EQ(watch.get(), recording) << "still there for the work that goes on";
    }
    QXLifetime::flush();
    EXPECT_EQ(watch.get(), nullptr);
}
