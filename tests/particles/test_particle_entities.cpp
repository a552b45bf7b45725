// Entity particle systems: one object per particle index, made on the first
// birth there and reused, hidden when its particle dies; the recordings of
// ".particlex" files replayed onto models; and a file of an unknown kind
// that takes no pool record.
#include <memory>
#include <sstream>
#include <string>

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "character/QXEntity.h"
#include "core/QXObjEvent.h"
#include "core/QXRay.h"
#include "core/QXVector4.h"
#include "effects/EffectsModule.h"
#include "effects/QXEffectSystem.h"
#include "effects/QXParticleSystemEntity.h"
#include "particles/QXParticleEmitter.h"
#include "particles/QXParticleTempleteCache.h"
#include "render/scene/QXEntityDrawState.h"
#include "tests/assets/FakeLoader.h"
#include "tests/particles/ParticleTestSupport.h"

using namespace particles_test;

namespace {

// 34 ms is slightly longer than the 33.3 ms of one 1/30 s step, so a frame of this length always
// covers a whole step.
constexpr float kFrame30 = 34.0f;

// Minimum and maximum are equal for life, speed and colour, so the tests can expect exact values.
// At 10 births a second and lives of 0.4 s about four particles live at once, below the quota of
// 6. A duration of 0 makes the file endless, and flags is pasted in as raw elements.
std::string particlexFile(float duration, const std::string& entity, const std::string& flags = "")
{
    std::ostringstream text;
    text << "<particle><quota>6</quota><entity_file>" << entity << "</entity_file>" << flags
         << "<local_space>1</local_space><time_to_live_min>0.4</time_to_live_min>"
         << "<time_to_live_max>0.4</time_to_live_max><durationTime>" << duration << "</durationTime>"
         << "<emitter type=\"point\"><direction>0,0,1</direction><emission_rate>10</emission_rate>"
         << "<velocity_min>30</velocity_min><velocity_max>30</velocity_max>"
         << "<colour_range_start>1,0.5,0.25,0.75</colour_range_start>"
         << "<colour_range_end>1,0.5,0.25,0.75</colour_range_end></emitter></particle>";
    return text.str();
}

// A null object counts as no model, so callers can pass a child or a slot's object without
// checking it first.
bool isModel(const QXDisplayObject* object)
{
    return object && object->isTypeAs(QXObject::TYPE("QXEntity"));
}

// The function from fn() is bound to this object's address, so a Counter has to stay where it is
// for as long as a listener or hook may call it.
struct Counter {
    int calls = 0;
    void on(void*) { ++calls; }
    QXFunction fn() { return QXFunction::fromMethod(this, &Counter::on); }
};

class ParticleEntityTest : public ::testing::Test {
protected:
    // The recordings' cache is one instance shared by the whole process. It is cleared before and
    // after each test, because a recording left under the same url would be replayed where the
    // test expects a fresh master.
    ParticleEntityTest()
    {
        registerEffectsModule(testModules());
        QXParticleTempleteCache::instance().clear();
    }
    ~ParticleEntityTest() override
    {
        world.root.removeChildren();
        QXParticleTempleteCache::instance().clear();
    }

    // The url is set before the text is read, since the entity file's relative name is resolved
    // against the url's folder ("crate.mesh" becomes "fx/crate.mesh") and the recording is shared
    // by url. The caller owns the system, although it also hangs under the world's root.
    std::unique_ptr<QXParticleSystemEntity> load(const std::string& url, const std::string& text)
    {
        auto system = world.add(QXParticleSystemEntity::createObj());
        system->setResUrl(url);
        auto doc = parse(text);
        system->loadXML(doc.get());
        return system;
    }

    // Visible model children, and whether each sits at the position its
    // slot's object should show.
    static int visibleModels(const QXParticleSystemEntity& system)
    {
        int n = 0;
        for (int i = 0; i < system.numChildren(); ++i) {
            const QXDisplayObject* child = system.getChildAt(i);
            // The conditional binds looser than &&, so a child adds 1 when it is both a model and
            // visible. Pooled objects stay in the child list while hidden, which is why the number
            // of children can't stand in for this count.
            n += isModel(child) && child->isVisible() ? 1 : 0;
        }
        return n;
    }

    ParticleWorld world;
    // Recordings advance through this loader, while world.frame() moves the replays. A test has to
    // drain it before it can expect a FINISHED recording.
    QXStepLoader loader;
};

}  // namespace

TEST_F(ParticleEntityTest, ParticlexFileWithAMeshShowsOneModelPerLiveParticle)
{
    // The finite file ends after its last particle dies, the endless one is recorded as a cycle;
    // both have to replay alike.
    for (float duration : {1.0f, 0.0f}) {
        const std::string url = duration > 0.0f ? "fx/finite.particlex" : "fx/endless.particlex";
        QXParticleTempleteCache& cache = QXParticleTempleteCache::instance();
        // The first file's recording is still in the cache during the second pass, so sizes are
        // measured as differences from this value.
        const size_t before = cache.heldBytes();
        auto master = load(url, particlexFile(duration, "crate.mesh"));
        QXParticleTemplete* recording = master->getTemplete();
        ASSERT_TRUE(recording) << url;
        EXPECT_TRUE(master->mRecording);
        // Taken before any loader step has run, so this is the size reserved at admission and not
        // what was recorded.
        const size_t admitted = cache.heldBytes() - before;
        while (loader.loadStep()) {
        }
        ASSERT_EQ(recording->getState(), QXParticleTemplete::FINISHED) << url;
        // Admitted with the most its file can record, it settles at what it
        // holds (the records' share of the recordings' total).
        EXPECT_GT(recording->heldBytes(), 0u) << url;
        EXPECT_LE(recording->heldBytes(), admitted) << url;
        EXPECT_EQ(cache.heldBytes() - before, recording->heldBytes()) << url;
        // A recorded master makes no objects.
        EXPECT_EQ(master->numChildren(), 0);
        EXPECT_EQ(master->entity_file, "fx/crate.mesh");

        // Loaded after the recording has finished, so this system takes the existing one and never
        // becomes a master.
        auto replay = load(url, particlexFile(duration, "crate.mesh"));
        EXPECT_EQ(replay->getTemplete(), recording);
        EXPECT_EQ(replay->entity_file, "fx/crate.mesh");
        int framesWithParticles = 0;
        // 40 frames of 34 ms make 1.36 s, nearly the whole run of the finite file: 1 s of births
        // plus a last life of 0.4 s.
        for (int frame = 0; frame < 40; ++frame) {
            world.frame(kFrame30);
            const int live = replay->getLiveCount();
            ASSERT_EQ(visibleModels(*replay), live) << url << " frame " << frame;
            framesWithParticles += live > 0 ? 1 : 0;
            // The index is negative while no recorded frame is shown, so it must be checked before
            // it is used to look into the frames.
            const int shown = recording->replayFrameIndex(*replay);
            if (shown < 0 || live == 0)
                continue;
            const QXParticleFrame& recorded = *recording->getFrames()[static_cast<size_t>(shown)];
            for (int i = 0; i < live; ++i) {
                // Slot i shows record i of the frame, so the object and the record can be compared
                // by the same index.
                const QXObj3D* object = replay->getEntity(i);
                ASSERT_TRUE(object);
                EXPECT_FLOAT_EQ(object->z, recorded.records[static_cast<size_t>(i)]->position.z);
                EXPECT_FLOAT_EQ(object->color.g, 0.5f);
                EXPECT_FLOAT_EQ(object->getAlpha(), 0.75f);
            }
        }
        // The loop above would also pass with no particle alive in any frame; this makes sure that
        // it compared something.
        EXPECT_GT(framesWithParticles, 10) << url;
        // Objects are pooled by index: never more than the quota.
        EXPECT_LE(replay->numChildren(), 6);
        world.root.removeChildren();
    }
}

// The entity recordings as the billboard ones: a system waiting on the
// recording of a master disposed before it ended records the file itself,
// replays it and plays out.
TEST_F(ParticleEntityTest, ASystemWaitingOnARecordingWhoseMasterWentStillPlaysItOut)
{
    const std::string url = "fx/wait.particlex";
    QXAssets assets;
    assets.useModules(testModules());
    assets_test::FakeNetwork net;
    assets_test::useFakeLoaders(assets, net);
    // One answer for each of the two systems that ask for the file.
    for (int i = 0; i < 2; ++i)
        net.succeed(url, particlexFile(1.0f, "crate.mesh"));
    auto master = world.add(QXParticleSystemEntity::createObj());
    master->setParticleFile(url);
    // The file arrives through the asset queue here, unlike in load(). The bound of 20 steps turns
    // a file that never arrives into a failed assertion instead of a hang.
    for (int i = 0; i < 20 && !master->getTemplete(); ++i)
        assets.loadStep();
    QXParticleTemplete* first = master->getTemplete();
    ASSERT_TRUE(first);
    auto waiter = world.add(QXParticleSystemEntity::createObj());
    waiter->setParticleFile(url);
    for (int i = 0; i < 20 && !waiter->getTemplete(); ++i)
        assets.loadStep();
    ASSERT_EQ(waiter->getTemplete(), first);
    // Five steps leave the recording far from done: 1 s of births and a last life of 0.4 s take
    // about 42 steps of 1/30 s.
    for (int i = 0; i < 5; ++i)
        loader.loadStep();
    master->dispose();

    Counter playout;
    waiter->addEventListener(QXObjEvent::OBJ_PLAYOUT, playout.fn());
    int shown = 0;
    // The bound is 200 frames of 34 ms, 6.8 s, ample for recording the file again and playing its
    // 1.4 s.
    for (int frame = 0; frame < 200 && playout.calls == 0; ++frame) {
        world.frame(kFrame30);
        // The loader is drained after each frame, because the recording the waiter starts for
        // itself gets its frames from loader steps and not from world.frame().
        while (loader.loadStep()) {
        }
        shown += waiter->getLiveCount() > 0 ? 1 : 0;
    }
    EXPECT_EQ(playout.calls, 1);
    EXPECT_GT(shown, 10);
    ASSERT_TRUE(waiter->getTemplete());
    EXPECT_EQ(waiter->getTemplete()->getState(), QXParticleTemplete::FINISHED);
    // The counter is declared after the waiter and so is destroyed before it; the waiter is
    // disposed here while its listener's target still exists.
    world.root.removeChild(waiter.get());
    waiter->dispose();
}

TEST_F(ParticleEntityTest, AFileOfAnotherKindTakesNoPoolRecordAndFiresNoHook)
{
    // With the editor flag set and no recording of this url in the cache, the system simulates
    // live, so the test can call createParticle() itself. The flag is global and is put back at
    // once, before it can reach other loads.
    QXAssets::FOR_EDITOR = true;
    auto system = load("fx/odd.particlex", particlexFile(1.0f, "picture.png"));
    QXAssets::FOR_EDITOR = false;
    EXPECT_FALSE(system->mUseTemplete);
    Counter created;
    system->mOnParticleCreated = created.fn();
    // The refusal has to come before a pool record is taken and before the hook is called; the
    // counts below check both.
    EXPECT_EQ(system->createParticle(), nullptr);
    EXPECT_EQ(system->getLiveCount(), 0);
    EXPECT_EQ(system->getPoolSize(), 0);
    EXPECT_EQ(created.calls, 0);
    // These 0.34 s would bring about three births at 10 a second, so the emitter's own path is
    // shown to be refused as well.
    for (int frame = 0; frame < 10; ++frame)
        world.frame(kFrame30);
    EXPECT_EQ(system->getLiveCount(), 0);
    EXPECT_EQ(system->numChildren(), 0);

    // A model file makes an object with its particle.
    system->setEntityFile("crate.mesh");
    ASSERT_TRUE(system->createParticle());
    EXPECT_EQ(created.calls, 1);
    EXPECT_EQ(system->getLiveCount(), 1);
    EXPECT_TRUE(isModel(system->getEntity(0)));
    // One birth sizes the slots to the quota of 6, although just one of them is in use.
    EXPECT_EQ(system->getEntitySlots(), 6);
}

TEST_F(ParticleEntityTest, ADyingParticleHidesTheLastLiveSlotsObject)
{
    QXAssets::FOR_EDITOR = true;
    auto system = load("fx/live.particlex", particlexFile(1.0f, "crate.mesh"));
    QXAssets::FOR_EDITOR = false;
    // Five births stay below the quota of 6, so none is refused.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(system->createParticle());
    for (int i = 0; i < 5; ++i) {
        // No frame runs in this test, so life and visibility are set by hand.
        system->getParticle(i)->life = 1.0f;
        ASSERT_TRUE(system->getEntity(i));
        system->getEntity(i)->setVisible(true);
    }
    // Live particles occupy the slots from 0 without gaps. With slot 2 freed, the four left fill
    // slots 0 to 3: the object of slot 4 is hidden, while that of slot 2 goes on showing.
    system->destroyParticle(system->getParticle(2), 2);
    EXPECT_EQ(system->getLiveCount(), 4);
    EXPECT_FALSE(system->getEntity(4)->isVisible());
    EXPECT_TRUE(system->getEntity(2)->isVisible());
    QXVector4 hit;
    EXPECT_FALSE(system->intersectRay(QXRay(), &hit));

    // A new file gives every object back.
    system->setEntityFile("barrel.mesh");
    // The slots drop to 0 here rather than to the quota; the next birth sizes them again for the
    // new file.
    EXPECT_EQ(system->getEntitySlots(), 0);
}

TEST_F(ParticleEntityTest, AnEffectFileGivesOneEffectPerParticleThatPausesWithTheSystem)
{
    // No second system is needed: once its recording has ended, the master replays it itself.
    auto master = load("fx/sparks.particlex", particlexFile(0.0f, "burst.effect"));
    while (loader.loadStep()) {
    }
    ASSERT_EQ(master->getTemplete()->getState(), QXParticleTemplete::FINISHED);
    for (int frame = 0; frame < 20; ++frame)
        world.frame(kFrame30);
    const int live = master->getLiveCount();
    ASSERT_GT(live, 0);
    int visibleEffects = 0;
    // The children include pooled effects whose particle is dead. Each has to be an effect of the
    // right file, but just the visible ones are matched with the live count.
    for (int i = 0; i < master->numChildren(); ++i) {
        auto* effect = dynamic_cast<QXEffectSystem*>(master->getChildAt(i));
        ASSERT_TRUE(effect) << i;
        EXPECT_EQ(effect->resUrl, "fx/burst.effect");
        visibleEffects += effect->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(visibleEffects, live);
    master->pause();
    // Hidden effects must pause too, or a reused one could run on while its system stands still.
    // The static_cast relies on the dynamic_cast checked above.
    for (int i = 0; i < master->numChildren(); ++i)
        EXPECT_TRUE(static_cast<QXEffectSystem*>(master->getChildAt(i))->mPause) << i;
    master->resume();
    for (int i = 0; i < master->numChildren(); ++i)
        EXPECT_FALSE(static_cast<QXEffectSystem*>(master->getChildAt(i))->mPause) << i;
}

// The models draw with their system's switches: each model describes its
// draw as a particle system's child with the blend, warp and wrap of the
// file that moves it.
TEST_F(ParticleEntityTest, ModelsDescribeTheirDrawWithTheSwitchesOfTheirSystem)
{
    struct Case {
        const char* flags;
        bool multiply, additive, warp, wrap;
    } cases[] = {
        {"", false, false, false, false},
        {"<blend_multiply>1</blend_multiply><open_warp>1</open_warp>", true, false, true, false},
        {"<blend_additive>1</blend_additive><repeat_tile>1</repeat_tile>", false, true, false, true},
    };
    // Each case gets its own url, otherwise the second case would be handed the first one's
    // recording from the cache.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string url = "fx/switches" + std::to_string(n++) + ".particlex";
        auto master = load(url, particlexFile(0.0f, "crate.mesh", c.flags));
        while (loader.loadStep()) {
        }
        auto replay = load(url, particlexFile(0.0f, "crate.mesh", c.flags));
        for (int frame = 0; frame < 10; ++frame)
            world.frame(kFrame30);
        // Without a live particle the loop below would check nothing and still pass.
        ASSERT_GT(replay->getLiveCount(), 0);
        for (int i = 0; i < replay->getLiveCount(); ++i) {
            auto* model = dynamic_cast<QXEntity*>(replay->getEntity(i));
            ASSERT_TRUE(model) << i;
            QXEntityDrawState state;
            // The model reports its draw into the state without rendering, so the switches can be
            // checked without a device.
            model->describe(state);
            EXPECT_TRUE(state.parentIsParticleSystem) << i;
            EXPECT_EQ(state.particle.multiply, c.multiply) << i;
            EXPECT_EQ(state.particle.additive, c.additive) << i;
            EXPECT_EQ(state.particle.warp, c.warp) << i;
            EXPECT_EQ(state.particle.wrap, c.wrap) << i;
            // The file names no texture, so the models are given none to replace their own.
            EXPECT_EQ(state.particle.overrideTexture, nullptr) << i;
        }
        world.root.removeChildren();
    }
}
