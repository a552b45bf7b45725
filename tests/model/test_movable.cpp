#include "tests/model/ModelTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ModelFixtures.h"
#include "core/QXObjEvent.h"
#include "model/QXAnimationSet.h"
#include "model/QXMesh.h"
#include "model/QXMovable.h"
#include "model/QXRenderChunk.h"
#include "model/QXSkeleton.h"
#include "tests/support/CostAtScale.h"

using namespace model_test;

namespace {

// Serves the fixture models under m/ and logs what a movable raises, and
// the OBJ_LOADED of its mesh.
class MovableTest : public ::testing::Test {
protected:
    MovableTest()
    {
        engine.net.succeed("m/arm.mesh", modelfix::writeMesh(modelfix::armMesh()));
        engine.net.succeed("m/cube.mesh", modelfix::writeMesh(modelfix::cubeMesh()));
        engine.net.succeed("m/armhero.skeleton", modelfix::writeSkeleton(modelfix::armSkeleton()));
        engine.net.succeed("m/arm.txt", modelfix::armAnimationSet());
        for (int type : {QXObjEvent::ENT_LOAD_MESH, QXObjEvent::ENT_LOAD_ANIMSET, QXObjEvent::ENT_HITPOINT,
                         QXObjEvent::ENT_FRAMEEND})
            movable.addEventListener(type, QXFunction::fromMethod(this, &MovableTest::onEvent));
    }
    ~MovableTest() override { movable.reset(); }

    void onEvent(void* arg)
    {
        auto* event = static_cast<QXEvent*>(arg);
        log.push_back(name(event->type));
        times.push_back(clock);
        if (event->type == QXObjEvent::ENT_LOAD_MESH && movable.getMesh())
            movable.getMesh()->addEventListener(QXObjEvent::OBJ_LOADED,
                                                QXFunction::fromMethod(this, &MovableTest::onEvent));
    }

    static std::string name(int type)
    {
        switch (type) {
        case QXObjEvent::ENT_LOAD_MESH:
            return "ENT_LOAD_MESH";
        case QXObjEvent::OBJ_LOADED:
            return "OBJ_LOADED";
        case QXObjEvent::ENT_LOAD_ANIMSET:
            return "ENT_LOAD_ANIMSET";
        case QXObjEvent::ENT_HITPOINT:
            return "ENT_HITPOINT";
        case QXObjEvent::ENT_FRAMEEND:
            return "ENT_FRAMEEND";
        default:
            return std::to_string(type);
        }
    }

    void loadArm()
    {
        movable.setMesh("m/arm.mesh", false);
        ASSERT_TRUE(engine.pumpUntil([&] { return movable.chunksBuilt; }));
        movable.setAnimSet("m/arm.txt");
        ASSERT_TRUE(engine.pumpUntil([&] { return movable.getAnimSet() != nullptr; }));
    }

    // Advances the scheduler in steps of ms, keeping the time the events see.
    void run(float seconds, float ms)
    {
        const int steps = static_cast<int>(std::lround(seconds * 1000.0f / ms));
        for (int i = 0; i < steps; ++i) {
            clock += ms / 1000.0f;
            engine.frame(ms);
        }
    }

    ModelEngine engine;
    QXMovable movable;
    std::vector<std::string> log;
    std::vector<float> times;
    float clock = 0.0f;
};

}  // namespace

TEST_F(MovableTest, LoadsMeshThenAnimationSetAndPlaysTheFirstAnimation)
{
    loadArm();
    EXPECT_EQ(log, (std::vector<std::string>{"ENT_LOAD_MESH", "OBJ_LOADED", "ENT_LOAD_ANIMSET"}));
    EXPECT_TRUE(movable.isInited());
    EXPECT_EQ(movable.getMeshUrl(), "m/arm.mesh");
    EXPECT_FLOAT_EQ(movable.getAxisBox().maximum.x, 2.0f);
    // One render chunk for the arm, one for its trail.
    ASSERT_EQ(movable.renderChunks.size(), 2u);
    EXPECT_EQ(movable.renderChunks[0]->chunkIndex, 0);
    EXPECT_EQ(movable.renderChunks[1]->ribbonIndex, 0);
    // The first animation line plays, and its skeleton m/arm + hero loads.
    EXPECT_EQ(movable.getAnimName(), "attack");
    EXPECT_EQ(movable.getFrameID(), 10);
    ASSERT_TRUE(engine.pumpUntil([&] { return movable.getSkeleton() && movable.getSkeleton()->isLoaded(); }));
    EXPECT_EQ(movable.getSkeleton()->url, "m/armhero.skeleton");
}

TEST_F(MovableTest, HitPointOfTheAttackComesAtItsTime)
{
    loadArm();
    log.clear();
    times.clear();
    movable.setAnimName("attack", "idle", false, true);
    clock = 0.0f;
    run(0.5f, 10.0f);
    // Frame 25 of frames 10 .. 40 at speed 1.5: (25 - 10) / 45 s.
    const auto hit = std::find(log.begin(), log.end(), "ENT_HITPOINT");
    ASSERT_NE(hit, log.end());
    EXPECT_NEAR(times[static_cast<size_t>(hit - log.begin())], 15.0f / 45.0f, 0.0101f);
    EXPECT_EQ(std::count(log.begin(), log.end(), "ENT_HITPOINT"), 1);

    // At the end the next animation takes over.
    run(0.5f, 10.0f);
    EXPECT_NE(std::find(log.begin(), log.end(), "ENT_FRAMEEND"), log.end());
    EXPECT_EQ(movable.getAnimName(), "idle");
}

TEST_F(MovableTest, IdleFrameAdvancesThirtyTimesFrameSpeedPerSecond)
{
    loadArm();
    movable.setAnimName("idle", "");
    EXPECT_FLOAT_EQ(movable.getTotalTime(), 1.0f);
    run(0.5f, 16.0f);
    EXPECT_NEAR(movable.getFrameID(), 25, 1);
    movable.setPlaySpeed(2.0f);
    run(0.25f, 10.0f);
    EXPECT_NEAR(movable.getFrameID(), 40, 1);

    movable.setCurrTime(0.5f);
    EXPECT_EQ(movable.getFrameID(), 25);
    movable.setCurrTime(9.0f);
    EXPECT_EQ(movable.getFrameID(), 40);
    EXPECT_FLOAT_EQ(movable.getCurrTime(), 1.0f);
}

TEST_F(MovableTest, SkinTwoNamesItsTexturesAfterTheMeshFolder)
{
    engine.net.deferred = true;
    movable.setMesh("m/cube.mesh", false);
    engine.frame();
    engine.net.finishPending();
    ASSERT_TRUE(engine.pumpUntil([&] { return movable.chunksBuilt; }));
    movable.setSkinID(2, "");
    engine.frames(2);
    // body, plne.shadow and wall.coll are drawn; the ribbon has its trail.
    std::vector<std::string> pending;
    for (const QXRenderChunk* chunk : movable.renderChunks)
        pending.push_back(chunk->pendingTextureUrl());
    EXPECT_EQ(pending, (std::vector<std::string>{"m/body_2.png", "m/shadow_2.png", "m/wall_2.png", "m/trail_2.png"}));
    EXPECT_TRUE(engine.assets.isPending("m/body_2.png"));

    // A material names every chunk's texture.
    movable.setSkinID(0, "skins/gold.dds");
    EXPECT_EQ(movable.renderChunks[0]->pendingTextureUrl(), "skins/gold.png");
    EXPECT_EQ(movable.renderChunks[3]->pendingTextureUrl(), "skins/gold.png");
}

// Each texture slot of a chunk asked again before its file arrives (an
// entity's normal, specular and light maps set once more with its skin):
// the slot's earlier request is taken back, or stands when it asks for the
// same file, so the queue holds one listener of the slot whatever the
// chunk asked before. The other slots piled one up per call.
TEST_F(MovableTest, ATextureSlotAskedAgainLeavesOneRequest)
{
    engine.net.deferred = true;
    struct Case {
        const char* slot;
        void (QXRenderChunk::*set)(const std::string&, int);
    };
    const Case cases[] = {{"main", &QXRenderChunk::setTexture},
                          {"normal", &QXRenderChunk::setNormalTexture},
                          {"specular", &QXRenderChunk::setSpecularTexture},
                          {"light", &QXRenderChunk::setLightTexture}};
    for (const Case& c : cases) {
        const std::string a = std::string("t/") + c.slot + "_a.png", b = std::string("t/") + c.slot + "_b.png";
        auto waiting = [&](const std::string& url) {
            auto found = engine.assets.loadListeners.find(url);
            return found == engine.assets.loadListeners.end() ? 0u : found->second.size();
        };
        {
            QXRenderChunk chunk;
            for (const std::string& url : {a, a, b, a, a})
                (chunk.*c.set)(url, 0);
            EXPECT_EQ(waiting(a), 1u) << c.slot;
            EXPECT_EQ(waiting(b), 0u) << c.slot;
            (chunk.*c.set)("", 0);
            EXPECT_EQ(waiting(a), 0u) << c.slot << ": an empty url takes the request back";
            (chunk.*c.set)(b, 0);
            EXPECT_EQ(waiting(b), 1u) << c.slot;
        }
        EXPECT_EQ(waiting(b), 0u) << c.slot << ": a chunk that goes takes its request back";
    }
}

TEST_F(MovableTest, SetMeshAgainOrResetDropsWhatIsPending)
{
    engine.net.deferred = true;
    movable.setMesh("m/arm.mesh", true);
    EXPECT_EQ(movable.pendingMeshUrl, "m/arm.mesh");
    EXPECT_EQ(movable.pendingAnimSetUrl, "m/arm.txt");
    movable.setMesh("m/arm.mesh", true);
    engine.frames(4);
    EXPECT_EQ(std::count(engine.net.requests.begin(), engine.net.requests.end(), "m/arm.mesh"), 1);
    movable.reset();
    EXPECT_TRUE(movable.pendingMeshUrl.empty());
    engine.net.finishPending();
    engine.frames(20);
    EXPECT_EQ(movable.getMesh(), nullptr);
    EXPECT_EQ(movable.getAnimSet(), nullptr);
    EXPECT_TRUE(log.empty());
}

// A file whose load failed (the network was down) is asked for again with
// the same url: it must load, for each movable of a crowd that asked, with
// no reset first.
TEST_F(MovableTest, AUrlAskedForAgainAfterItsLoadFailedLoads)
{
    struct Case {
        const char* what;
        std::string url;
        std::string body;
        std::function<void(QXMovable&)> before;
        std::function<void(QXMovable&)> ask;
        std::function<bool(QXMovable&)> loaded;
    };
    const Case cases[] = {
        {"mesh", "m/late.mesh", modelfix::writeMesh(modelfix::armMesh()), [](QXMovable&) {},
         [](QXMovable& m) { m.setMesh("m/late.mesh", false); }, [](QXMovable& m) { return m.getMesh() != nullptr; }},
        {"animation set", "m/late.txt", modelfix::armAnimationSet(),
         [](QXMovable& m) { m.setMesh("m/arm.mesh", false); }, [](QXMovable& m) { m.setAnimSet("m/late.txt"); },
         [](QXMovable& m) { return m.getAnimSet() != nullptr; }},
        {"skeleton", "m/armhero.skeleton", modelfix::writeSkeleton(modelfix::armSkeleton()),
         [](QXMovable& m) {
             m.setMesh("m/arm.mesh", false);
             m.setAnimSet("m/arm.txt");
         },
         [](QXMovable& m) { m.setAnimName("attack", "", false, true); },
         [](QXMovable& m) { return m.getSkeleton() != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.net.scripts.erase(c.url);
        engine.net.fail(c.url, QXAssets::kMaxAttempts);
        engine.net.succeed(c.url, c.body);
        QXMovable crowd[2];
        for (QXMovable& m : crowd) {
            c.before(m);
            c.ask(m);
        }
        ASSERT_TRUE(engine.pumpUntil([&] { return !engine.assets.isPending(c.url); }));
        ASSERT_FALSE(c.loaded(crowd[0]));
        for (QXMovable& m : crowd)
            c.ask(m);
        EXPECT_TRUE(engine.pumpUntil([&] { return c.loaded(crowd[0]) && c.loaded(crowd[1]); }));
        for (QXMovable& m : crowd)
            m.reset();
    }
}

// A scene of many models left (disposed) before they loaded: each asked
// for its mesh and animation set. The next scene's model must load in a
// frame or two, however large the scene left behind.
TEST_F(MovableTest, AModelAskedForAfterACrowdLeftLoadsAtOnce)
{
    for (int n : {500, 2000}) {
        SCOPED_TRACE(n);
        {
            std::vector<std::unique_ptr<QXMovable>> crowd;
            for (int i = 0; i < n; ++i) {
                crowd.push_back(std::make_unique<QXMovable>());
                crowd.back()->setMesh("crowd/" + std::to_string(n) + "/" + std::to_string(i) + ".mesh", true);
            }
            for (auto& m : crowd)
                m->dispose();
        }
        const std::string url = "m/next" + std::to_string(n) + ".mesh";
        engine.net.succeed(url, modelfix::writeMesh(modelfix::armMesh()));
        movable.setMesh(url, false);
        int frames = 0;
        while (!movable.getMesh() && frames < 2 * n) {
            engine.frame();
            ++frames;
        }
        EXPECT_LE(frames, 2);
        EXPECT_TRUE(std::none_of(engine.net.requests.begin(), engine.net.requests.end(),
                                 [](const std::string& r) { return r.rfind("crowd/", 0) == 0; }));
        movable.reset();
    }
}

TEST_F(MovableTest, AnUnknownAnimationLeavesTheClockStill)
{
    loadArm();
    movable.setAnimName("idle", "");
    run(0.1f, 10.0f);
    const int frame = movable.getFrameID();
    movable.setAnimName("nonesuch", "");
    run(0.3f, 10.0f);
    EXPECT_EQ(movable.getFrameID(), frame);
    EXPECT_EQ(movable.getTotalTime(), 0.0f);
}

// A crowd dressed in one texture before it has arrived (a cut-scene's
// characters, each given its skin once its mesh is read): a chunk asked
// again for the texture it already waits for keeps its request, at the same
// cost in a crowd of n and of 4n. It took its request back first, which
// searched and closed up the listeners of every chunk waiting on that url.
TEST_F(MovableTest, AskingAgainForAPendingTextureCostsTheSameInALargerCrowd)
{
    static const std::string kUrl = "skins/crowd.png";
    engine.net.deferred = true;
    struct Crowd {
        std::vector<std::unique_ptr<QXRenderChunk>> chunks;
        explicit Crowd(int n)
        {
            for (int i = 0; i < n; ++i) {
                chunks.emplace_back(new QXRenderChunk());
                chunks.back()->setTexture(kUrl, 0);
            }
        }
    };
    static constexpr int kBatch = 48;
    auto formsOf = [](Crowd& crowd) {
        std::vector<costatscale::Form> out;
        const int n = static_cast<int>(crowd.chunks.size());
        for (const auto& [name, first] :
             {std::pair<const char*, int>{"the first chunks", 0}, {"the last", n - kBatch}}) {
            Crowd* c = &crowd;
            const int from = first;
            out.push_back({std::string("asked again: ") + name, [c, from] {
                               for (int k = from; k < from + kBatch; ++k)
                                   c->chunks[static_cast<std::size_t>(k)]->setTexture(kUrl, 0);
                           }});
        }
        return out;
    };
    Crowd small(2048), large(4 * 2048);
    costatscale::expectFlat(formsOf(small), formsOf(large));
    EXPECT_EQ(large.chunks.back()->pendingTextureUrl(), kUrl);
    EXPECT_TRUE(engine.assets.isPending(kUrl));
    // The file never comes: the waiters are let go of together, not one by
    // one as the chunks go.
    engine.net.fail(kUrl, 3);
    engine.net.deferred = false;
    engine.net.finishPending();
    ASSERT_TRUE(engine.pumpUntil([&] { return !engine.assets.isPending(kUrl); }));
}

// A cast taken down while its texture is still on its way (a story of many
// roles ending): each chunk that goes takes its listener back from the url
// every chunk of the crowd waits on. That cost a search of the url's
// listeners, or a close-up behind the first ones, per chunk: 6 to 8 times
// as long at 4 times the roles. Chunks taken from the front and from the
// back of the crowd; those made in their place ask again, at the end.
TEST_F(MovableTest, ACrowdTakenDownWhileItsTextureIsOnItsWayCostsTheSamePerChunk)
{
    static const std::string kUrl = "skins/cast.png";
    engine.net.deferred = true;
    static constexpr int kBatch = 48;
    using Chunks = std::vector<std::unique_ptr<QXRenderChunk>>;
    auto crowdOf = [](int n) {
        Chunks chunks;
        for (int i = 0; i < n; ++i) {
            chunks.emplace_back(new QXRenderChunk());
            chunks.back()->setTexture(kUrl, 0);
            chunks.back()->setNormalTexture(kUrl, 0);
        }
        return chunks;
    };
    auto formsOf = [](Chunks& chunks) {
        std::vector<costatscale::Form> out;
        const int n = static_cast<int>(chunks.size());
        for (const auto& [name, first] :
             {std::pair<const char*, int>{"the first chunks", 0}, {"the last", n - kBatch}}) {
            Chunks* c = &chunks;
            const int from = first;
            out.push_back({std::string("taken down: ") + name,
                           [c, from] {
                               for (int k = from; k < from + kBatch; ++k)
                                   (*c)[static_cast<std::size_t>(k)].reset();
                           },
                           [c, from] {
                               for (int k = from; k < from + kBatch; ++k) {
                                   auto& chunk = (*c)[static_cast<std::size_t>(k)];
                                   chunk.reset(new QXRenderChunk());
                                   chunk->setTexture(kUrl, 0);
                                   chunk->setNormalTexture(kUrl, 0);
                               }
                           }});
        }
        return out;
    };
    Chunks small = crowdOf(2048), large = crowdOf(4 * 2048);
    costatscale::expectFlat(formsOf(small), formsOf(large));
    EXPECT_EQ(engine.assets.loadListeners[kUrl].size(), 2u * 5 * 2048);
    small.clear();
    large.clear();
    EXPECT_TRUE(engine.assets.loadListeners[kUrl].empty());
}
