// The caption UI of cut-scenes: the default parts, the bars sliding in and
// out, the skip button, and speech lines (converted to the system code page)
// with the speaker's portrait.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "character/QXAvatarSet.h"
#include "core/QXMouseEvent.h"
#include "tests/world/StoryTestSupport.h"
#include "ui/QXAlignType.h"
#include "ui/QXComponent.h"
#include "ui/QXLayout.h"

using namespace story_test;

namespace {

// "你好" in UTF-8, and the same in GBK.
const char* const kHelloUtf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";
const char* const kHelloGbk = "\xC4\xE3\xBA\xC3";

// Sets up the story engine and initialises the shared manager with two nulls, which makes it build
// its default caption parts. The zero-length frame lets pending work run without moving time.
struct CaptionEngine : StoryEngine {
    CaptionEngine()
    {
        manager = QXStoryManager::instance();
        manager->init(nullptr, nullptr);
        frame(0.0f);
    }

    // A started story with the two switches.
    std::unique_ptr<QXStory> play(bool showCaption, bool canSkip)
    {
        // The switches are set before start(), which acts on them, and the 10 second duration
        // keeps the story from ending by itself during a test. The caller owns the story and must
        // hold on to it while it plays.
        std::unique_ptr<QXStory> story(QXStory::createObj());
        story->initWithEmpty();
        story->mDuration = 10.0f;
        story->mShowCaption = showCaption;
        story->mCanSkip = canSkip;
        story->start();
        frame(0.0f);
        return story;
    }

    QXStoryManager* manager = nullptr;
};

// Hands a mouse-down straight to the skip button, with no screen position involved, so a test can
// also press it while it is hidden.
void pressSkip(QXStoryManager* manager)
{
    QXMouseEvent press;
    press.init(manager->getSkip(), QXMouseEvent::MOUSE_DOWN);
    manager->getSkip()->dispatch(&press);
}

}  // namespace

TEST(StoryCaptions, DefaultPartsArePlacedOnTheScreenEdges)
{
    CaptionEngine engine;
    QXStoryManager* manager = engine.manager;
    ASSERT_TRUE(manager->hasRoot());
    QXComponent* root = manager->getRoot();
    EXPECT_FLOAT_EQ(root->mRelWidth, 1.0f);
    EXPECT_FLOAT_EQ(root->mRelHeight, 1.0f);
    EXPECT_FLOAT_EQ(root->mRelX, 0.0f);
    // A part sits at a fraction of the root's size plus an offset in pixels. The bottom bar at 1.0
    // and -100 therefore starts 100 above the lower edge, which is just its height.
    struct Part {
        QXComponent* part;
        float relX, absX, relY, absY;
    };
    const Part parts[] = {
        {manager->getTop(), 0.0f, 0.0f, 0.0f, 0.0f},       {manager->getBottom(), 0.0f, 0.0f, 1.0f, -100.0f},
        {manager->getLeft(), 0.5f, -300.0f, 1.0f, 0.0f},   {manager->getRight(), 0.5f, 300.0f, 1.0f, 0.0f},
        {manager->getText(), 0.5f, -200.0f, 1.0f, -60.0f}, {manager->getSkip(), 1.0f, -100.0f, 1.0f, -50.0f},
    };
    for (const Part& p : parts) {
        ASSERT_NE(p.part, nullptr);
        EXPECT_EQ(p.part->getParent(), root);
        EXPECT_FLOAT_EQ(p.part->mRelX, p.relX);
        EXPECT_FLOAT_EQ(p.part->mAbsX, p.absX);
        EXPECT_FLOAT_EQ(p.part->mRelY, p.relY);
        EXPECT_FLOAT_EQ(p.part->mAbsY, p.absY);
    }
    for (QXComponent* bar : {manager->getTop(), manager->getBottom()}) {
        EXPECT_FLOAT_EQ(bar->mRelWidth, 1.0f);
        EXPECT_FLOAT_EQ(bar->getHeight(), 100.0f);
        // The mask drops the top byte, so only the black colour is checked and not the alpha.
        EXPECT_EQ(bar->getBackgroundColor() & 0xFFFFFFu, 0u);
    }
    QXComponent* skip = manager->getSkip();
    EXPECT_EQ(skip->getTitleText(), "\xCC\xF8\xB9\xFD\xBE\xE7\xC7\xE9");
    EXPECT_EQ(skip->getTitleFont(), "\xCB\xCE\xCC\xE5,12,0,0,1");
    EXPECT_EQ(skip->getTitleColor(), 0xFFFF00u);
    // A width of 400 with an offset of -200 from the middle centres the text.
    EXPECT_FLOAT_EQ(manager->getText()->getWidth(), 400.0f);
    ASSERT_NE(manager->getPortrait(), nullptr);
    EXPECT_FLOAT_EQ(manager->getPortrait()->getScaleX(), 2.0f);
}

TEST(StoryCaptions, WithoutCaptionsTheBarsStayHiddenAndStopDetachesAtOnce)
{
    CaptionEngine engine;
    std::unique_ptr<QXStory> story = engine.play(false, false);
    QXStoryManager* manager = engine.manager;
    QXComponent* root = manager->getRoot();
    EXPECT_EQ(manager->getStory(), story.get());
    ASSERT_EQ(root->getParent(), QXLayer::uiLayer());
    // The story's layouts lie under the caption UI.
    EXPECT_EQ(story->getUILayer()->getParent(), QXLayer::uiLayer());
    QXLayer* layer = QXLayer::uiLayer();
    // The last child is drawn over its siblings, so the caption root has to come after the story's
    // own layer.
    EXPECT_EQ(layer->getChildAt(layer->numChildren() - 1), root);
    EXPECT_FALSE(manager->getTop()->isVisible());
    EXPECT_FALSE(manager->getBottom()->isVisible());
    EXPECT_FALSE(manager->getSkip()->isVisible());
    // Skipping is not allowed: a press does nothing.
    pressSkip(manager);
    EXPECT_TRUE(story->mPlaying);
    // With no bars to slide out, the root is detached and the story forgotten inside stop()
    // itself; no frame runs in between.
    story->stop();
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(manager->getStory(), nullptr);
}

TEST(StoryCaptions, BarsSlideInAndOutAndSkipStopsTheStory)
{
    CaptionEngine engine;
    std::unique_ptr<QXStory> story = engine.play(true, true);
    QXStoryManager* manager = engine.manager;
    QXComponent* top = manager->getTop();
    QXComponent* bottom = manager->getBottom();
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(manager->getSkip()->isVisible());
    // Both bars begin just off the screen: the top one its full height above the upper edge, the
    // bottom one starting at the lower edge.
    EXPECT_FLOAT_EQ(top->mAbsY, -100.0f);
    EXPECT_FLOAT_EQ(bottom->mAbsY, 0.0f);
    engine.step();
    // One step leaves the bar part of the way in, and the second brings both to rest.
    EXPECT_GT(top->mAbsY, -100.0f);
    EXPECT_LT(top->mAbsY, 0.0f);
    engine.step();
    EXPECT_FLOAT_EQ(top->mAbsY, 0.0f);
    EXPECT_FLOAT_EQ(bottom->mAbsY, -100.0f);

    EventLog playout;
    story->addEventListener(QXObjEvent::OBJ_PLAYOUT, playout.fn());
    // The press stops the story and sends the playout event before dispatch returns, so both are
    // checked without a frame.
    pressSkip(manager);
    EXPECT_FALSE(story->mPlaying);
    EXPECT_EQ(playout.calls, 1);
    // The root stays while the bars slide out, and goes 100 ms later.
    QXComponent* root = manager->getRoot();
    EXPECT_EQ(root->getParent(), QXLayer::uiLayer());
    EXPECT_FLOAT_EQ(top->mAbsY, 0.0f);
    // The first 60 ms fall short of the 100 ms delay and the root stays; at 120 ms it is gone.
    engine.frame(60.0f);
    EXPECT_EQ(root->getParent(), QXLayer::uiLayer());
    engine.frame(60.0f);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_LT(top->mAbsY, 0.0f);
}

TEST(StoryCaptions, SpeechShowsTheConvertedLineWithThePortraitOnItsSide)
{
    CaptionEngine engine;
    std::unique_ptr<QXStory> story = engine.play(true, false);
    QXStoryManager* manager = engine.manager;
    QXStoryNode* hero = addNode(*story, QXStoryNode::NODE_ROLE, "hero");
    // The first file is the body mesh, which is what lets the portrait show a body entity below.
    hero->files = {"m/cube.mesh"};
    struct Case {
        int uipos;
        int align;
        float tilt;
        QXComponent* anchor;
    };
    // Position 2 puts the portrait on the right leaning one way, 1 on the left leaning the other
    // way. Position 0 centres the text but still uses the left anchor, with no tilt.
    const Case cases[] = {
        {2, QXAlignType::RIGHT_CENTER, -15.0f, manager->getRight()},
        {1, QXAlignType::LEFT_CENTER, 15.0f, manager->getLeft()},
        {0, QXAlignType::CENTER, 0.0f, manager->getLeft()},
    };
    for (const Case& c : cases) {
        QXStoryEvent line;
        line.node = hero;
        line.type = QXStoryEvent::EVENT_SPEAK;
        line.text = kHelloUtf8;
        line.uipos = c.uipos;
        line.duration = 0.25f;
        // Called directly, so the line shows at once and does not wait for the story's clock to
        // reach an event.
        manager->speech(line, *hero);
        QXComponent* text = manager->getText();
        EXPECT_EQ(text->getTitleText(), kHelloGbk) << c.uipos;
        EXPECT_EQ(text->getTitleAlign(), c.align) << c.uipos;
        EXPECT_TRUE(text->isVisible());
        QXAvatarSet* portrait = manager->getPortrait();
        EXPECT_FLOAT_EQ(portrait->getRotationZ(), c.tilt) << c.uipos;
        // The one portrait moves between the anchors, so each line has to attach it anew.
        EXPECT_EQ(portrait->getParent(), c.anchor) << c.uipos;
        EXPECT_NE(portrait->getEntity(QXAvatar::PART_BODY), nullptr);
    }
    // A second line before the first one's end keeps its own duration.
    engine.step();
    QXStoryEvent later;
    later.node = hero;
    later.text = "later";
    later.duration = 0.25f;
    // The new line's quarter second counts from this call. The step after it must not let the
    // first line's end clear the new text; only the later steps do.
    manager->speech(later, *hero);
    engine.step();
    EXPECT_EQ(manager->getText()->getTitleText(), "later");
    engine.step();
    engine.step();
    EXPECT_EQ(manager->getText()->getTitleText(), "");
    EXPECT_FALSE(manager->getText()->isVisible());
    // A line of no duration goes on the next tick.
    later.duration = 0.0f;
    manager->speech(later, *hero);
    EXPECT_TRUE(manager->getText()->isVisible());
    // Even a zero duration shows the line first; it takes a frame, here of 1 ms, to hide it.
    engine.frame(1.0f);
    EXPECT_FALSE(manager->getText()->isVisible());
    story->stop();
}

TEST(StoryCaptions, SpeakEventsReachTheCaptionOrTheNodesLayout)
{
    CaptionEngine engine;
    // Built by hand and not with play(), because the nodes and their events have to be in the
    // story before it starts.
    std::unique_ptr<QXStory> story(QXStory::createObj());
    story->initWithEmpty();
    story->mDuration = 2.0f;
    QXStoryNode* hero = addNode(*story, QXStoryNode::NODE_ROLE, "hero");
    // Both nodes speak the same line, the role at 0 and the layout node at 0.125 s, so each
    // destination can be checked in its own step.
    addEvent(*hero, QXStoryEvent::EVENT_SPEAK, 0.0f, 1.0f, QXVector3())->text = kHelloUtf8;
    QXStoryNode* board = addNode(*story, QXStoryNode::NODE_UI, "board");
    addEvent(*board, QXStoryEvent::EVENT_SPEAK, 0.125f, 1.0f, QXVector3())->text = kHelloUtf8;
    story->start();
    // The board's layout file is not needed: its text child is made here.
    QXComponent* boardText = QXComponent::createObj();
    boardText->setName("text");
    // The child is found by its name, \"text\", and has to be in place before the steps that reach
    // the board's event.
    board->ui->addChild(boardText);
    engine.frame(0.0f);
    engine.step();
    EXPECT_EQ(engine.manager->getText()->getTitleText(), kHelloGbk);
    engine.step();
    // The layout's text is converted to the code page just as the caption's is.
    EXPECT_EQ(boardText->getTitleText(), kHelloGbk);
    story->stop();
}
