#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "assets/QXStepLoader.h"
#include "core/EngineModules.h"
#include "core/QXAnimatable.h"
#include "core/QXDisposePool.h"
#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "core/QXScheduler.h"
#include "display/QXRenderStateStack.h"
#include "display/QXSprite.h"
#include "display/QXStage.h"
#include "render/null/NullContext.h"

namespace {

std::vector<std::string>* gJournal = nullptr;
std::vector<float>* gElapsed = nullptr;

void onEnterFrame(void* arg)
{
    auto* event = static_cast<QXEvent*>(arg);
    if (gElapsed)
        gElapsed->push_back(event->elapsedTime);
    if (gJournal)
        gJournal->push_back("enter");
}

struct JournalAnimatable : QXAnimatable {
    void advance(float ms) override
    {
        if (gJournal)
            gJournal->push_back("advance " + std::to_string(static_cast<int>(ms)));
    }
};

struct JournalSprite : QXSprite {
    ~JournalSprite() override
    {
        if (gJournal)
            gJournal->push_back("deleted");
    }
};

class StageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gJournal = &journal;
        gElapsed = &elapsed;
        stage.init();
        stage.addEventListener(QXEvent::ENTER_FRAME, QXFunction::fromFunction(&onEnterFrame));
    }
    void TearDown() override
    {
        gJournal = nullptr;
        gElapsed = nullptr;
    }

    void frameAt(int ms)
    {
        platform.now = ms;
        stage.advance();
    }

    FakePlatform platform;
    std::vector<std::string> journal;
    std::vector<float> elapsed;
    QXStage stage;
};

}  // namespace

TEST_F(StageTest, InitMakesTheSchedulerAndQueuesTheStepLoader)
{
    ASSERT_NE(stage.getScheduler(), nullptr);
    EXPECT_EQ(QXScheduler::instance(), stage.getScheduler());
    ASSERT_NE(QXStepLoader::instance, nullptr);
    EXPECT_FALSE(stage.getScheduler()->hasAnimatable(QXStepLoader::instance));
    frameAt(0);
    EXPECT_TRUE(stage.getScheduler()->hasAnimatable(QXStepLoader::instance));
    EXPECT_EQ(QXStage::instance(), &stage);
}

TEST_F(StageTest, FirstFrameIsZeroAndElapsedTimeIsScaledBySpeed)
{
    frameAt(1000);
    frameAt(1016);
    stage.getScheduler()->setSpeed(2.0f);
    frameAt(1032);
    stage.getScheduler()->setSpeed(0.0f);
    frameAt(1048);
    EXPECT_EQ(elapsed, (std::vector<float>{0.0f, 16.0f, 32.0f, 0.0f}));
    EXPECT_FLOAT_EQ(stage.getScheduler()->getRunningTime(), 48.0f);
}

TEST_F(StageTest, EnterFrameThenSchedulerThenDisposePool)
{
    JournalAnimatable animatable;
    stage.getScheduler()->addAnimatable(&animatable);
    auto* doomed = new JournalSprite();
    stage.addChild(doomed);
    frameAt(0);
    journal.clear();
    // Disposed by a listener during the frame: still alive for the
    // scheduler's pass, gone before the frame ends.
    stage.addEventListener(QXEvent::ENTER_FRAME, QXFunction::fromFunction(+[](void*) {
                               if (QXStage::instance()->numChildren() > 0)
                                   QXStage::instance()->removeChildAt(0, true);
                           }));
    frameAt(20);
    EXPECT_EQ(journal, (std::vector<std::string>{"enter", "advance 20", "deleted"}));
    EXPECT_EQ(stage.numChildren(), 0);
    stage.getScheduler()->removeAnimatable(&animatable);
}

TEST_F(StageTest, FpsIsRecomputedOnceHalfASecondHasPassed)
{
    // 29 frames 17 ms apart, then the 30th at 600 ms closes the window.
    for (int i = 0; i < 29; ++i)
        frameAt(i * 17);
    EXPECT_EQ(stage.getFps(), 0.0f);
    frameAt(600);
    EXPECT_FLOAT_EQ(stage.getFps(), 50.0f);
    // The next window starts at that frame: 10 frames up to 1100 ms.
    for (int i = 1; i <= 9; ++i)
        frameAt(600 + i * 50);
    EXPECT_FLOAT_EQ(stage.getFps(), 50.0f);
    frameAt(1100);
    EXPECT_FLOAT_EQ(stage.getFps(), 20.0f);
}

TEST_F(StageTest, StatusTextShowsThePreviousFramesCounters)
{
    platform.memory = 12.5f;
    stage.renderState.drawCalls = 3;
    stage.renderState.triangles = 7;
    EXPECT_EQ(stage.statusText(), "FPS: 0.0\nMEM: 12.5\nDRW: 3\nFaces: 7");
    for (int i = 0; i < 29; ++i)
        frameAt(i * 17);
    frameAt(600);
    EXPECT_EQ(stage.statusText().substr(0, 10), "FPS: 50.0\n");
}

TEST_F(StageTest, StatusOverlayIsMadeOnceMovedAndRemoved)
{
    std::string lastText;
    EngineModules modules;
    modules.provide(
        QXStatusOverlayService{[](int fontSize) -> QXDisplayObject* { return new QXSprite(); },
                               [&lastText](QXDisplayObject*, const std::string& text) { lastText = text; }});
    stage.useModules(modules);

    stage.showStatus(false);
    EXPECT_EQ(stage.getStatusOverlay(), nullptr);
    stage.showStatus(true, 5, 6);
    QXDisplayObject* overlay = stage.getStatusOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(lastText, "FPS: 0");
    stage.showStatus(true, 30, 40);
    EXPECT_EQ(stage.getStatusOverlay(), overlay);
    EXPECT_EQ(stage.numChildren(), 1);
    EXPECT_EQ(overlay->x, 30.0f);
    EXPECT_EQ(overlay->y, 40.0f);
    for (int i = 0; i < 29; ++i)
        frameAt(i * 17);
    frameAt(600);
    EXPECT_EQ(lastText.substr(0, 10), "FPS: 50.0\n");
    stage.showStatus(false);
    EXPECT_EQ(stage.getStatusOverlay(), nullptr);
    EXPECT_EQ(stage.numChildren(), 0);
    QXDisposePool::instance()->deleteCurrent();
}

TEST_F(StageTest, StatusOverlayDisposedByAScriptIsForgotten)
{
    EngineModules modules;
    modules.provide(
        QXStatusOverlayService{[](int) -> QXDisplayObject* { return new QXSprite(); },
                               [](QXDisplayObject* overlay, const std::string&) { overlay->setAlpha(0.5f); }});
    stage.useModules(modules);
    stage.showStatus(true, 0, 0);
    QXDisplayObject* overlay = stage.getStatusOverlay();
    ASSERT_NE(overlay, nullptr);
    // What a script's stage:removeChildren(true) does: off the stage, then freed.
    stage.removeChild(overlay, true);
    QXDisposePool::instance()->deleteCurrent();
    frameAt(0);
    frameAt(600);  // the fps refresh must not write into the freed overlay
    EXPECT_EQ(stage.getStatusOverlay(), nullptr);
    stage.showStatus(false);
    stage.showStatus(true, 1, 2);
    EXPECT_NE(stage.getStatusOverlay(), nullptr);
    EXPECT_EQ(stage.numChildren(), 1);
    stage.showStatus(false);
    QXDisposePool::instance()->deleteCurrent();
}

TEST_F(StageTest, StatusOverlayDeletedByAScriptReadsNullAtOnce)
{
    EngineModules modules;
    modules.provide(
        QXStatusOverlayService{[](int) -> QXDisplayObject* { return new QXSprite(); },
                               [](QXDisplayObject* overlay, const std::string&) { overlay->setAlpha(0.5f); }});
    stage.useModules(modules);
    stage.showStatus(true, 0, 0);
    QXDisplayObject* overlay = stage.getStatusOverlay();
    ASSERT_NE(overlay, nullptr);
    // A script's overlay:delete(): no frame runs in between.
    delete overlay;
    EXPECT_EQ(stage.numChildren(), 0);
    EXPECT_EQ(stage.getStatusOverlay(), nullptr);
    frameAt(0);
    frameAt(600);
    stage.showStatus(true, 3, 4);
    ASSERT_NE(stage.getStatusOverlay(), nullptr);
    EXPECT_EQ(stage.getStatusOverlay()->x, 3.0f);
    EXPECT_EQ(stage.numChildren(), 1);

    // One taken into another container is the script's now: the stage
    // makes a new one and never disposes the taken one.
    QXSprite elsewhere;
    QXDisplayObject* taken = stage.getStatusOverlay();
    elsewhere.addChild(taken);
    stage.showStatus(true, 5, 6);
    EXPECT_NE(stage.getStatusOverlay(), taken);
    stage.showStatus(false);
    EXPECT_FALSE(QXDisposePool::instance()->contains(taken));
    EXPECT_EQ(taken->parent, &elsewhere);
    delete taken;
    QXDisposePool::instance()->deleteCurrent();
}

TEST_F(StageTest, HiddenOrEmptyStageDrawsNothingButStillAdvances)
{
    NullContext device(8, 8);
    QXContext::instance = &device;
    struct Frames {
        int begun, cleared, presented;
    };
    auto counts = [&]() {
        const NullDeviceStats& s = device.stats();
        return Frames{s.frames, s.clears, s.presents};
    };
    auto unchanged = [](Frames a, Frames b) {
        return a.begun == b.begun && a.cleared == b.cleared && a.presented == b.presented;
    };

    const Frames before = counts();
    stage.width = 0.0f;
    stage.height = 600.0f;
    stage.renderFrame();
    EXPECT_TRUE(unchanged(before, counts())) << "a stage without width drew";
    stage.width = 800.0f;
    stage.height = 0.0f;
    stage.renderFrame();
    EXPECT_TRUE(unchanged(before, counts())) << "a stage without height drew";
    stage.visible = false;
    stage.height = 600.0f;
    stage.renderFrame();
    EXPECT_TRUE(unchanged(before, counts())) << "a hidden stage drew";
    frameAt(0);
    EXPECT_EQ(elapsed.size(), 1u);

    // The same device sees a visible, sized stage's frame.
    stage.visible = true;
    stage.renderFrame();
    EXPECT_EQ(counts().presented, before.presented + 1);
    EXPECT_EQ(counts().cleared, before.cleared + 1);
    QXContext::instance = nullptr;
}

// Drawn as an object (into a render texture, as a map's target, as a child),
// the run's stage draws its children and runs no frame: a frame inside the
// frame would raise ENTER_FRAME inside its own dispatch and tick the
// scheduler inside its tick. The frame's own tick and draw refuse to run
// inside each other as well.
TEST_F(StageTest, TheRunsStageDrawnAsAnObjectDrawsItsChildrenAndRunsNoFrame)
{
    NullContext device(8, 8);
    QXContext::instance = &device;
    stage.width = 8.0f;
    stage.height = 8.0f;
    struct Drawn : QXSprite {
        void render(QXRenderStateStack*) override { ++renders; }
        int renders = 0;
    } child;
    stage.addChild(&child);
    frameAt(0);
    const int begun = device.stats().frames;
    platform.now = 16;
    QXRenderStateStack drawnInto;
    stage.render(&drawnInto);
    EXPECT_EQ(child.renders, 1) << "the children are drawn";
    EXPECT_EQ(elapsed.size(), 1u) << "no ENTER_FRAME";
    EXPECT_FLOAT_EQ(stage.getScheduler()->getRunningTime(), 0.0f) << "no tick";
    EXPECT_EQ(device.stats().frames, begun) << "no frame begun";

    // A listener of the frame's tick asks for a tick and a frame: both are
    // refused inside it; the frame's draw refuses them inside it too.
    static int asked;
    asked = 0;
    stage.addEventListener(QXEvent::ENTER_FRAME, QXFunction::fromFunction(+[](void* arg) {
                               // Once, so that the code before the refusal ends at all.
                               if (asked++ > 0)
                                   return;
                               auto* self = static_cast<QXStage*>(static_cast<QXEvent*>(arg)->target);
                               self->advance();
                               self->renderFrame();
                           }));
    child.renders = 0;
    frameAt(16);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(elapsed.size(), 2u) << "one ENTER_FRAME, not one inside another";
    EXPECT_FLOAT_EQ(stage.getScheduler()->getRunningTime(), 16.0f);
    EXPECT_EQ(device.stats().frames, begun);
    EXPECT_EQ(child.renders, 0);
    stage.removeChild(&child);
    QXContext::instance = nullptr;
}

TEST(Stage, DestructionClearsTheInstanceAndTheScheduler)
{
    {
        QXStage stage;
        stage.init();
        EXPECT_EQ(QXStage::instance(), &stage);
    }
    EXPECT_EQ(QXStage::instance(), nullptr);
    EXPECT_EQ(QXScheduler::instance(), nullptr);
    EXPECT_EQ(QXStepLoader::instance, nullptr);
}

// The run has one stage: another one made later (a script's createObj)
// takes neither the instance nor, with it, the frame tick and the window's
// listeners. Drawn inside the tree it draws its children and advances
// nothing; it is the script's to free, the run's stage is not.
TEST_F(StageTest, ALaterStageDoesNotReplaceTheRunsStage)
{
    ASSERT_EQ(QXStage::instance(), &stage);
    EXPECT_FALSE(stage.isScriptDeletable());
    std::unique_ptr<QXStage> second(QXStage::createObj());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(QXStage::instance(), &stage);
    EXPECT_TRUE(second->isScriptDeletable());

    frameAt(0);
    stage.addChild(second.get());
    QXRenderStateStack renderState;
    second->render(&renderState);
    EXPECT_FLOAT_EQ(stage.getScheduler()->getRunningTime(), 0.0f) << "the second stage ran no frame";
    EXPECT_EQ(elapsed.size(), 1u) << "nor dispatched the run's ENTER_FRAME";
    platform.now = 16;
    second->render(&renderState);
    EXPECT_EQ(elapsed.size(), 1u);
    frameAt(16);
    EXPECT_FLOAT_EQ(stage.getScheduler()->getRunningTime(), 16.0f);

    stage.removeChild(second.get());
    second.reset();
    EXPECT_EQ(QXStage::instance(), &stage);
}
