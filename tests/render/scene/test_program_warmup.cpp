// Programs warmed at load: a scene's first frame compiles nothing the
// warm-up was told about (counted through the device), the work spreads over
// load frames, and the list kept between runs reads back safely.
#include "tests/render/scene/MeshDrawSupport.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "ModelFixtures.h"
#include "render/QXCamera.h"
#include "render/QXProgramWarmup.h"
#include "render/QXRenderer.h"
#include "render/scene/QXEntityDraw.h"
#include "render/scene/RenderSceneModule.h"
#include "tests/support/TestModules.h"

using namespace mesh_draw_test;

namespace {

class ProgramWarmupTest : public testing::Test {
protected:
    void SetUp() override
    {
        QXContext::instance = &context;
        QXContext::frameEnded = false;
        registerRenderSceneModule(testModules());
        QXProgramCache::instance()->dispose();
        ASSERT_TRUE(readWhole(cube, modelfix::writeMesh(modelfix::cubeMesh()), "m/cube.mesh"));
        texture.reset(context.createTexture(4, 4, QXContext::TEXTURE_BGRA, false, false, nullptr));
        object = new QXObj3D();
        object->axisBox = cube.axisBox;
        entity.object = object;
        entity.mesh = &cube;
        chunk.chunkIndex = 0;
        chunk.texture.reset(texture.get());
        entity.renderChunks.push_back(&chunk);
        QXCamera& scene = QXCamera::sceneCamera();
        scene.lookAt(0, -20, 5, 0, 0, 0);
        scene.perspective(60, 64, 64, 1, 1000);
        scene.buildFrustum();
    }
    void TearDown() override
    {
        delete object;
        QXRenderer::sShowBounds = false;
        QXProgramCache::instance()->dispose();
        QXContext::instance = nullptr;
    }

    // The scene's frame: the cube lit, then gray and outlined with its
    // bounds shown, which takes three programs of three families.
    void drawSceneFrame()
    {
        context.draws.clear();
        entity.showGray = false;
        QXRenderer::sShowBounds = false;
        object->setShowBounds(false);
        drawOnce();
        entity.showGray = true;
        QXRenderer::sShowBounds = true;
        object->setShowBounds(true);
        drawOnce();
    }
    void drawOnce()
    {
        stack.reset();
        QXEntityDraw::renderEntity(entity, &stack);
    }
    // The ids compiled since the cache was last emptied.
    static std::set<int> compiledIds()
    {
        std::set<int> ids;
        for (const auto& entry : sProgramSources) {
            if (QXProgramCache::instance()->isCompiled(entry.first))
                ids.insert(entry.first);
        }
        return ids;
    }
    // A new run: nothing compiled, as after start-up.
    void startNextRun() { QXProgramCache::instance()->dispose(); }
    // The id of the program a logged draw used; -1 when none compiled is.
    static int programIdOf(const DrawRecord& draw)
    {
        for (int id : compiledIds()) {
            if (usedProgram(draw, id))
                return id;
        }
        return -1;
    }
    // The line of a used list that starts with the id; empty when none.
    static std::string lineOf(const std::string& list, int id)
    {
        std::istringstream lines(list);
        const std::string start = std::to_string(id);
        for (std::string line; std::getline(lines, line);) {
            if (line == start || line.rfind(start + " ", 0) == 0)
                return line;
        }
        return "";
    }

    LoggingContext context;
    const NullDeviceStats& stats = context.stats();
    QXScheduler scheduler;
    QXMesh cube;
    std::unique_ptr<QXTexture> texture;
    QXObj3D* object = nullptr;
    QXRenderChunk chunk;
    QXEntityDrawState entity;
    QXRenderStateStack stack;
};

}  // namespace

// Start-up with no list, or an empty one, leaves the program cache unmade
// (making it builds every source pair of the library). The first program
// asked for then makes it and compiles as on any other run, and the list
// written at the end names what was compiled. Each case needs a process in
// which no other test made the cache; ctest runs every case alone.
TEST(ProgramWarmupStart, TheCacheIsMadeByTheFirstProgramAskedForNotByAnEmptyWarmUp)
{
    if (QXProgramCache::made())
        GTEST_SKIP() << "an earlier test of this process made the cache";
    QXProgramWarmup warmup;
    EXPECT_EQ(warmup.wantList(""), 0);
    EXPECT_EQ(warmup.warm(0.0), 0u);
    EXPECT_EQ(QXProgramWarmup::usedList(), "");
    EXPECT_FALSE(QXProgramCache::made()) << "an empty warm-up made the cache";

    LoggingContext context;
    QXContext::instance = &context;
    const int before = context.stats().programsCreated;
    EXPECT_NE(QXProgramCache::instance()->getProgram(700), nullptr);
    EXPECT_EQ(context.stats().programsCreated - before, 1);
    EXPECT_EQ(QXProgramWarmup::usedList(), "700\n");
    // The warm-up queues and compiles through the cache made since.
    EXPECT_TRUE(warmup.want(703));
    EXPECT_EQ(warmup.warm(0.0), 0u);
    EXPECT_TRUE(QXProgramCache::instance()->isCompiled(703));
    EXPECT_EQ(context.stats().programsCreated - before, 2);
    QXProgramCache::instance()->dispose();
    QXContext::instance = nullptr;
}

TEST(ProgramWarmupStart, AListReadAtAFreshStartQueuesAndCompilesItsIds)
{
    if (QXProgramCache::made())
        GTEST_SKIP() << "an earlier test of this process made the cache";
    LoggingContext context;
    QXContext::instance = &context;
    QXProgramWarmup warmup;
    EXPECT_EQ(warmup.wantList("700\n703 alphatest\n8\n"), 2);
    EXPECT_EQ(warmup.warm(0.0), 0u);
    EXPECT_TRUE(QXProgramCache::instance()->isCompiled(700));
    EXPECT_TRUE(QXProgramCache::instance()->isCompiled(703));
    EXPECT_EQ(context.stats().programsCreated, 2);
    EXPECT_EQ(context.stats().alphaTestsPrepared, 1);
    EXPECT_EQ(QXProgramWarmup::usedList(), "700\n703\n");
    QXProgramCache::instance()->dispose();
    QXContext::instance = nullptr;
}

TEST_F(ProgramWarmupTest, FirstFrameAfterTheWarmUpCompilesNothing)
{
    int before = stats.programsCreated;
    drawSceneFrame();
    // The entity, its gray pass and its outlines (the mesh's records without
    // a bone are a shape of their own, shared by its entities).
    const size_t frameDraws = context.draws.size();
    ASSERT_GE(frameDraws, 3u);
    const std::set<int> frameIds = compiledIds();
    ASSERT_EQ(frameIds.size(), 3u);
    EXPECT_EQ(stats.programsCreated - before, 3) << "an unwarmed first frame compiles what it draws with";
    const std::string list = QXProgramWarmup::usedList();

    startNextRun();
    QXProgramWarmup warmup;
    EXPECT_GE(warmup.wantList(list), 3);
    EXPECT_EQ(warmup.warm(0.0), 0u);
    for (int id : frameIds)
        EXPECT_TRUE(QXProgramCache::instance()->isCompiled(id)) << id;
    before = stats.programsCreated;
    drawSceneFrame();
    EXPECT_EQ(stats.programsCreated - before, 0) << "the warmed scene's first frame compiled a program";
    EXPECT_EQ(context.draws.size(), frameDraws) << "the warmed frame draws what the unwarmed one did";

    // A warm-up that misses one id of the scene leaves exactly that compile
    // to the frame.
    const int missed = *frameIds.rbegin();
    startNextRun();
    QXProgramWarmup partial;
    for (int id : frameIds) {
        if (id != missed) {
            EXPECT_TRUE(partial.want(id));
        }
    }
    partial.warm(0.0);
    before = stats.programsCreated;
    drawSceneFrame();
    EXPECT_EQ(stats.programsCreated - before, 1);
    EXPECT_TRUE(QXProgramCache::instance()->isCompiled(missed));
}

TEST_F(ProgramWarmupTest, WorkSpreadsOverLoadFramesAtLeastOneAtATime)
{
    QXProgramWarmup warmup;
    for (int id : {100, 101, 212, 703, 1400})
        EXPECT_TRUE(warmup.want(id)) << id;
    EXPECT_EQ(warmup.pending(), 5u);
    // A budget too small for any compile still makes progress each frame.
    for (std::size_t left = 4;; --left) {
        const int before = stats.programsCreated;
        EXPECT_EQ(warmup.warm(1e-9), left);
        EXPECT_EQ(stats.programsCreated - before, 1);
        if (left == 0)
            break;
    }
    EXPECT_EQ(compiledIds(), (std::set<int>{100, 101, 212, 703, 1400}));
    // Compiled, queued twice, or outside the library: nothing to queue.
    EXPECT_FALSE(warmup.want(703));
    EXPECT_TRUE(warmup.want(700));
    EXPECT_FALSE(warmup.want(700));
    EXPECT_FALSE(warmup.want(8));
    EXPECT_FALSE(warmup.want(-1));
    EXPECT_EQ(warmup.warm(0.0), 0u);
    EXPECT_TRUE(QXProgramCache::instance()->isCompiled(700));
}

TEST_F(ProgramWarmupTest, ListsReadOnlyLibraryIdsAndStopAtTheFirstStrangeWord)
{
    struct Case {
        const char* text;
        int queued;
    };
    const Case cases[] = {
        {"700\n703\n", 2},
        {"  700\t703 \r\n 1400", 3},
        {"700 junk 703", 1},
        {"700 700", 1},
        {"8 700 9999", 1},       // ids the library lacks are skipped
        {"-700 703", 0},         // a sign is not an id: the read stops
        {"99999999999 700", 0},  // past the int range: stops
        {"4294967996 700", 0},   // wraps to 700 in 32 bits: stops instead
        {"700.5 703", 0},
        {"", 0},
        {"700 alphatest\n703", 2},           // the word asks for the form of the id before it
        {"alphatest 700", 0},                // with no id before it, it is a strange word
        {"700 alphatest alphatest 703", 1},  // once per id
    };
    for (const Case& c : cases) {
        startNextRun();
        QXProgramWarmup warmup;
        EXPECT_EQ(warmup.wantList(c.text), c.queued) << '"' << c.text << '"';
        EXPECT_EQ(warmup.pending(), static_cast<std::size_t>(c.queued)) << '"' << c.text << '"';
    }
    // Only the first kMaxListBytes are read.
    QXProgramWarmup warmup;
    EXPECT_EQ(warmup.wantList(std::string(QXProgramWarmup::kMaxListBytes, ' ') + "700"), 0);
    EXPECT_EQ(warmup.wantList(std::string(QXProgramWarmup::kMaxListBytes - 4, ' ') + "700"), 1);
}

TEST_F(ProgramWarmupTest, ProgramsDrawnUnderTheAlphaTestAreListedAndWarmedWithTheirAlphaTestForm)
{
    // The run draws the lit cube with the device's alpha test on, then the
    // gray one with it off.
    context.setAlphaTest(true, 128);
    context.draws.clear();
    drawOnce();
    context.setAlphaTest(false, 0);
    entity.showGray = true;
    drawOnce();
    ASSERT_EQ(context.draws.size(), 2u);
    const int tested = programIdOf(context.draws[0]);
    const int plain = programIdOf(context.draws[1]);
    ASSERT_GE(tested, 0);
    ASSERT_GE(plain, 0);
    ASSERT_NE(tested, plain);
    const std::string list = QXProgramWarmup::usedList();
    EXPECT_EQ(lineOf(list, tested), std::to_string(tested) + " alphatest");
    EXPECT_EQ(lineOf(list, plain), std::to_string(plain));

    // A device loss keeps what was learnt for the list.
    startNextRun();
    EXPECT_EQ(QXProgramWarmup::usedList(), list);

    // The next run makes the alpha-test forms at load, each once.
    QXProgramWarmup warmup;
    EXPECT_GE(warmup.wantList(list), 2);
    const int prepared = stats.alphaTestsPrepared;
    warmup.warm(0.0);
    int listed = 0;
    for (std::size_t at = list.find("alphatest"); at != std::string::npos; at = list.find("alphatest", at + 1))
        ++listed;
    EXPECT_EQ(stats.alphaTestsPrepared - prepared, listed);
    EXPECT_FALSE(warmup.want(tested, true)) << "asked for once already";
    // Asking for the form of a compiled program makes just that.
    EXPECT_TRUE(warmup.want(plain, true));
    const int created = stats.programsCreated;
    warmup.warm(0.0);
    EXPECT_EQ(stats.alphaTestsPrepared - prepared, listed + 1);
    EXPECT_EQ(stats.programsCreated, created);
}

TEST_F(ProgramWarmupTest, UsedListIsKeptInAFileForTheNextRun)
{
    char directory[] = "/tmp/qx_warmup_XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string path = std::string(directory) + "/programs.list";
    QXProgramWarmup none;
    EXPECT_FALSE(none.loadList(path)) << "no list on a first run";

    QXProgramWarmup first;
    first.want(120);
    first.want(601);
    first.warm(0.0);
    ASSERT_TRUE(QXProgramWarmup::saveList(path));
    std::ifstream written(path);
    std::set<int> ids;
    for (std::string word; written >> word;) {
        if (word != QXProgramWarmup::kAlphaTestWord)
            ids.insert(std::stoi(word));
    }
    EXPECT_TRUE(ids.count(120) && ids.count(601));

    startNextRun();
    QXProgramWarmup next;
    ASSERT_TRUE(next.loadList(path));
    EXPECT_EQ(next.pending(), ids.size());
    next.warm(0.0);
    EXPECT_TRUE(QXProgramCache::instance()->isCompiled(120));
    EXPECT_TRUE(QXProgramCache::instance()->isCompiled(601));
    EXPECT_FALSE(QXProgramWarmup::saveList(std::string(directory) + "/missing/programs.list"));
    std::remove(path.c_str());
    rmdir(directory);
}
