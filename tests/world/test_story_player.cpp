// The cut-scene player on its time line: the camera path through the
// keyframes and back to the starting view, events started when due (all of
// them, however close together), the characters and layouts the events act
// on, pausing, the end of the duration, and starting again.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "character/QXAvatarSet.h"
#include "character/QXRole.h"
#include "core/QXPoint.h"
#include "tests/world/StoryTestSupport.h"
#include "ui/QXLayout.h"
#include "world/QXScene.h"
#include "world/QXTerrainEditor.h"

using namespace story_test;

namespace {

struct Played {
    float time;
    float startedAt;
};

// Records which events started and at which elapsed time.
std::vector<Played>* watch(QXStory& story)
{
    auto* log = new std::vector<Played>();
    story.eventStarts.add([log](const QXStoryEvent& event, float elapsed) { log->push_back({event.time, elapsed}); });
    return log;
}

}  // namespace

TEST(StoryPlayer, CameraFollowsTheKeyframesAndReturnsToTheStartingViewAtTheDuration)
{
    StoryEngine engine;
    std::unique_ptr<QXStory> story(QXStory::createObj());
    story->initWithEmpty();
    story->mDuration = 2.0f;
    addKey(*story, 0.5f, 40.0f);
    addKey(*story, 1.0f, 80.0f);
    EventLog playout;
    story->addEventListener(QXObjEvent::OBJ_PLAYOUT, playout.fn());
    story->start();
    engine.frame(0.0f);

    // Per frame of 0.125 s, the eye's x after the frame.
    std::vector<float> log;
    while (story->mPlaying && log.size() < 40) {
        engine.step();
        log.push_back(QXCamera::sceneCamera().eye.x);
    }
    // Frame n works on elapsed e = 0.125 n: toward the first key from the
    // starting view (x 0), the keys taken exactly, then back to 0 at 2 s.
    const std::vector<float> expected = {0,  10, 20, 30,                      // 0 .. 0.375: 0 -> 40
                                         40, 50, 60, 70,                      // 0.5 key, then toward 80
                                         80, 70, 60, 50, 40, 30, 20, 10, 0};  // 1.0 key, back to the start at 2.0
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_NEAR(log[i], expected[i], 1e-3) << "frame " << i;
    EXPECT_FLOAT_EQ(QXCamera::sceneCamera().eye.y, -100.0f);
    // The stop comes on the frame that takes the time past the duration.
    EXPECT_FALSE(story->mPlaying);
    EXPECT_TRUE(story->mPause);
    EXPECT_FLOAT_EQ(story->mElapsed, 0.0f);
    EXPECT_EQ(playout.calls, 1);
}

TEST(StoryPlayer, KeyframesDueInOneFrameAreAllPassed)
{
    StoryEngine engine;
    std::unique_ptr<QXStory> story(QXStory::createObj());
    story->initWithEmpty();
    story->mDuration = 3.0f;
    addKey(*story, 0.25f, 40.0f);
    addKey(*story, 0.3f, 100.0f);
    addKey(*story, 1.3f, 200.0f);
    story->start();
    engine.frame(0.0f);
    engine.step();
    engine.step();
    // The frame from 0.25 covers both keys: the camera stands at the later.
    engine.step();
    EXPECT_FLOAT_EQ(QXCamera::sceneCamera().eye.x, 100.0f);
    EXPECT_FLOAT_EQ(QXCamera::sceneCamera().center.x, 100.0f);
    // And goes on from there toward the next: e = 0.375.
    engine.step();
    EXPECT_NEAR(QXCamera::sceneCamera().eye.x, 100.0f + 100.0f * 0.075f, 1e-3);
    story->stop();
}

TEST(StoryPlayer, EveryDueEventStartsInTheSameFrame)
{
    StoryEngine engine;
    std::unique_ptr<QXStory> story(QXStory::createObj());
    story->initWithEmpty();
    story->mDuration = 1.0f;
    QXStoryNode* hero = addNode(*story, QXStoryNode::NODE_ROLE, "hero");
    // Two at the same time, one closer than a frame after them, one later;
    // each leaves its own mark on the character.
    QXStoryEvent* appear = addEvent(*hero, QXStoryEvent::EVENT_APPEAR, 0.25f, 0.0f, QXVector3(10, 0, 0));
    appear->scale = 2.0f;
    QXStoryEvent* walk = addEvent(*hero, QXStoryEvent::EVENT_MOVE, 0.25f, 1.0f, QXVector3(110, 0, 0));
    walk->playAction = "run";
    walk->scale = 2.0f;
    QXStoryEvent* lift = addEvent(*hero, QXStoryEvent::EVENT_DISPLACE, 0.3f, 0.0f, QXVector3(10, 0, 7));
    lift->scale = 2.0f;
    lift->rot = 45.0f;
    addEvent(*hero, QXStoryEvent::EVENT_SPEAK, 0.75f, 0.0f, QXVector3());
    std::unique_ptr<std::vector<Played>> log(watch(*story));
    story->start();
    QXRole* role = hero->role.get();
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->getParent(), story.get());
    EXPECT_FLOAT_EQ(role->getAlpha(), 0.0f);
    EXPECT_EQ(role->getName(), "hero");
    engine.frame(0.0f);
    engine.step();
    engine.step();
    EXPECT_TRUE(log->empty());
    engine.step();
    ASSERT_EQ(log->size(), 3u);
    for (const Played& played : *log)
        EXPECT_FLOAT_EQ(played.startedAt, 0.25f) << played.time;
    EXPECT_FLOAT_EQ((*log)[2].time, 0.3f);
    // Each acted: shown by the appearance, walking toward the move's goal at
    // distance / duration, lifted and turned by the displacement.
    EXPECT_FLOAT_EQ(role->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(role->getScaleX(), 2.0f);
    EXPECT_TRUE(role->isNeedMove());
    EXPECT_FLOAT_EQ(role->goalX, 110.0f);
    EXPECT_FLOAT_EQ(role->getMoveSpeed(), 100.0f);
    EXPECT_FLOAT_EQ(role->getPositionZ(), 7.0f);
    EXPECT_FLOAT_EQ(role->sceneZ, 7.0f);
    EXPECT_FLOAT_EQ(role->getRotationZ(), 45.0f);
    engine.step();
    EXPECT_GT(role->getPositionX(), 10.0f);
    while (story->mPlaying)
        engine.step();
    ASSERT_EQ(log->size(), 4u);
    EXPECT_FLOAT_EQ(log->back().startedAt, 0.75f);
}

TEST(StoryPlayer, EventsActOnCharactersAndLayouts)
{
    StoryEngine engine;
    std::unique_ptr<QXStory> story(QXStory::createObj());
    story->initWithEmpty();
    story->mDuration = 5.0f;
    QXStoryNode* hero = addNode(*story, QXStoryNode::NODE_ROLE, "hero");
    QXStoryNode* panel = addNode(*story, QXStoryNode::NODE_UI, "panel");
    QXStoryEvent* step = addEvent(*hero, QXStoryEvent::EVENT_MOVE, 0.0f, 0.0f, QXVector3(10, 0, 5));
    step->playAction = "walk";
    addEvent(*panel, QXStoryEvent::EVENT_APPEAR, 0.0f, 0.0f, QXVector3(30, 40, 0));
    addEvent(*panel, QXStoryEvent::EVENT_MOVE, 0.5f, 0.5f, QXVector3(130, 40, 0));
    addEvent(*hero, QXStoryEvent::EVENT_DISAPPEAR, 1.5f, 0.0f, QXVector3());
    story->start();
    QXLayout* layout = panel->ui.get();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getParent(), story->getUILayer());
    EXPECT_EQ(story->getUILayer()->getParent(), QXLayer::uiLayer());
    EXPECT_EQ(story->getEffectLayer()->getParent(), QXLayer::effectLayer());
    engine.frame(0.0f);
    engine.step();
    // An instant move 10 along +x: faces 90 degrees, stands there at its
    // height above the ground, plays its action.
    QXRole* role = hero->role.get();
    EXPECT_FLOAT_EQ(role->getRotationZ(), 90.0f);
    EXPECT_FLOAT_EQ(role->getPositionX(), 10.0f);
    EXPECT_FLOAT_EQ(role->getPositionZ(), 5.0f);
    EXPECT_FLOAT_EQ(role->sceneZ, 5.0f);
    EXPECT_EQ(role->getAnimName(), "walk");
    EXPECT_FLOAT_EQ(layout->getPositionX(), 30.0f);
    EXPECT_FLOAT_EQ(layout->getAlpha(), 1.0f);
    // The layout glides over half a second from 0.5.
    for (int i = 0; i < 6; ++i)
        engine.step();
    EXPECT_GT(layout->getPositionX(), 30.0f);
    EXPECT_LT(layout->getPositionX(), 130.0f);
    for (int i = 0; i < 6; ++i)
        engine.step();
    EXPECT_FLOAT_EQ(layout->getPositionX(), 130.0f);
    EXPECT_FLOAT_EQ(role->getAlpha(), 0.0f);
    // Stopping takes the layers off the screen; starting again hides the
    // objects the nodes have instead of making new ones.
    story->stop();
    EXPECT_EQ(story->getUILayer()->getParent(), nullptr);
    EXPECT_EQ(story->getEffectLayer()->getParent(), nullptr);
    EXPECT_FALSE(story->isVisible());
    layout->setAlpha(1.0f);
    story->start();
    EXPECT_TRUE(story->mPlaying);
    EXPECT_FALSE(story->mPause);
    EXPECT_TRUE(story->isVisible());
    EXPECT_EQ(hero->role.get(), role);
    EXPECT_EQ(panel->ui.get(), layout);
    EXPECT_FLOAT_EQ(layout->getAlpha(), 0.0f);
    // A node whose type changes lets its object go.
    panel->type = QXStoryNode::NODE_UI;
    panel->setType(QXStoryNode::NODE_UI);
    EXPECT_EQ(panel->ui.get(), layout);
    panel->setType(QXStoryNode::NODE_ROLE);
    EXPECT_EQ(panel->ui.get(), nullptr);
    story->stop();
}

TEST(StoryPlayer, PausedOrHiddenStandsStillAndTheEndComesPastTheDuration)
{
    StoryEngine engine;
    std::unique_ptr<QXStory> story(QXStory::createObj());
    story->initWithEmpty();
    story->mDuration = 0.25f;
    QXStoryNode* panel = addNode(*story, QXStoryNode::NODE_UI, "panel");
    addEvent(*panel, QXStoryEvent::EVENT_APPEAR, 0.125f, 0.0f, QXVector3(5, 5, 0));
    std::unique_ptr<std::vector<Played>> log(watch(*story));
    // Not initialised: start does nothing.
    std::unique_ptr<QXStory> empty(QXStory::createObj());
    empty->start();
    EXPECT_FALSE(empty->mPlaying);

    story->start();
    engine.frame(0.0f);
    engine.step();
    story->pause();
    engine.step();
    engine.step();
    EXPECT_FLOAT_EQ(story->mElapsed, 0.125f);
    EXPECT_TRUE(log->empty());
    story->resume();
    story->setVisible(false);
    engine.step();
    EXPECT_FLOAT_EQ(story->mElapsed, 0.125f);
    story->setVisible(true);
    engine.step();
    EXPECT_EQ(log->size(), 1u);
    // Elapsed equal to the duration still plays.
    EXPECT_FLOAT_EQ(story->mElapsed, 0.25f);
    EXPECT_TRUE(story->mPlaying);
    engine.step();
    EXPECT_FALSE(story->mPlaying);
}

TEST(StoryPlayer, DisposeLetsTheObjectsAndLayersGo)
{
    StoryEngine engine;
    QXStory* story = QXStory::createObj();
    story->initWithEmpty();
    story->mDuration = 1.0f;
    QXStoryNode* hero = addNode(*story, QXStoryNode::NODE_ROLE, "hero");
    QXStoryNode* panel = addNode(*story, QXStoryNode::NODE_UI, "panel");
    EventLog playout;
    EventLog disposed;
    story->addEventListener(QXObjEvent::OBJ_PLAYOUT, playout.fn());
    story->addEventListener(QXObjEvent::OBJ_DISPOSE, disposed.fn());
    story->start();
    QXWeakRef<QXRole> role(hero->role.get());
    QXWeakRef<QXLayout> layout(panel->ui.get());
    QXWeakRef<QXDisplayContainer> effects(story->getEffectLayer());
    QXWeakRef<QXStory> alive(story);
    story->dispose();
    EXPECT_EQ(playout.calls, 1);
    EXPECT_EQ(disposed.calls, 1);
    EXPECT_EQ(hero->role.get(), nullptr);
    ASSERT_TRUE(effects);
    EXPECT_EQ(effects->getParent(), nullptr);
    engine.endFrame();
    EXPECT_FALSE(role);
    EXPECT_FALSE(layout);
    EXPECT_FALSE(effects);
    EXPECT_FALSE(alive);
}

TEST(StoryPlayer, EffectNodesPlayTheirEffectAndFollowTheirEvents)
{
    StoryEngine engine;
    engine.serve("fx/fire.effect", "<effect duration=\"0\"/>");
    const bool packs = QXEffectSystem::sLoadUsePack;
    QXEffectSystem::sLoadUsePack = false;
    std::unique_ptr<QXStory> story(QXStory::createObj());
    story->initWithEmpty();
    story->mDuration = 3.0f;
    QXStoryNode* fire = addNode(*story, QXStoryNode::NODE_EFFECT, "fire");
    fire->animset = "fx/fire.effect";
    QXStoryEvent* appear = addEvent(*fire, QXStoryEvent::EVENT_APPEAR, 0.0f, 0.0f, QXVector3(10, 0, 2));
    appear->rot = 30.0f;
    addEvent(*fire, QXStoryEvent::EVENT_MOVE, 0.125f, 0.5f, QXVector3(10, 50, 2));
    addEvent(*fire, QXStoryEvent::EVENT_DISAPPEAR, 1.0f, 0.0f, QXVector3());
    story->start();
    QXEffectSystem* effect = fire->effect.get();
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->playSound);
    EXPECT_TRUE(effect->mShakeEnable);
    EXPECT_TRUE(effect->mMotionBlurEnable);
    EXPECT_EQ(effect->getName(), "fire");
    EXPECT_EQ(effect->getParent(), story->getEffectLayer());
    EXPECT_FLOAT_EQ(effect->getAlpha(), 0.0f);
    engine.frame(0.0f);
    engine.step();
    EXPECT_EQ(effect->getResUrl(), "fx/fire.effect");
    EXPECT_FLOAT_EQ(effect->getPositionX(), 10.0f);
    EXPECT_FLOAT_EQ(effect->getPositionZ(), 2.0f);
    EXPECT_FLOAT_EQ(effect->getRotationZ(), 30.0f);
    EXPECT_FLOAT_EQ(effect->getAlpha(), 1.0f);
    // The move turns it toward its goal (+y: 180 degrees) and glides there.
    engine.step();
    EXPECT_FLOAT_EQ(effect->getRotationZ(), 180.0f);
    for (int i = 0; i < 5; ++i)
        engine.step();
    EXPECT_FLOAT_EQ(effect->getPositionY(), 50.0f);
    for (int i = 0; i < 2; ++i)
        engine.step();
    EXPECT_FLOAT_EQ(effect->getAlpha(), 0.0f);
    story->stop();
    QXWeakRef<QXEffectSystem> made(effect);
    fire->setType(QXStoryNode::NODE_UI);
    EXPECT_EQ(fire->effect.get(), nullptr);
    engine.endFrame();
    EXPECT_FALSE(made);
    QXEffectSystem::sLoadUsePack = packs;
}

TEST(StoryPlayer, CharactersStandOnTheScenesGroundWhichTheStoryHoldsWeakly)
{
    StoryEngine engine;
    auto* scene = QXScene::createObj();
    scene->initWithEmpty(1, 1, 8, 16, 32);
    QXPoint centre(64.0f, 64.0f);
    QXTerrainEditor::increaseHeightVals(scene->getTerrain(), &centre, 200.0f, 10.0f);
    scene->genTerrainHeight();
    std::unique_ptr<QXStory> story(QXStory::createObj());
    story->setPosition(8.0f, 0.0f, 0.0f);
    story->setScene(scene);
    EXPECT_EQ(story->getScene(), scene);
    // The point is taken in the story's plane: its own position is added.
    const float ground = scene->getTerrainHeight(58.0f, 60.0f);
    ASSERT_GT(ground, 0.0f);
    EXPECT_FLOAT_EQ(story->groundHeight(50.0f, 60.0f), ground);

    story->initWithEmpty();
    story->mDuration = 2.0f;
    QXStoryNode* hero = addNode(*story, QXStoryNode::NODE_ROLE, "hero");
    addEvent(*hero, QXStoryEvent::EVENT_MOVE, 0.0f, 0.0f, QXVector3(50, 60, 3));
    story->start();
    engine.frame(0.0f);
    engine.step();
    QXRole* role = hero->role.get();
    EXPECT_FLOAT_EQ(role->getPositionZ(), 3.0f + ground);
    EXPECT_FLOAT_EQ(role->sceneZ, 3.0f);
    story->stop();

    // The story does not own the scene: once it is gone, no ground.
    delete scene;
    EXPECT_EQ(story->getScene(), nullptr);
    EXPECT_FLOAT_EQ(story->groundHeight(50.0f, 60.0f), 0.0f);
}

// A node's bound effects, from its document, are played on its character as
// soon as the character is made, and on the caption portrait for each of its
// speeches: neither character is dressed from an avatar text, so nothing may
// wait for one.
TEST(StoryPlayer, BoundEffectsPlayOnTheRoleAndOnThePortraitOfItsSpeeches)
{
    StoryEngine engine;
    engine.serve("s/fx/glow.effect", "<effect duration=\"0\"/>");
    engine.serve("s/fx/spark.effect", "<effect duration=\"0\"/>");
    engine.serve("s/bound.story",
                 "<story duration=\"2\">"
                 "<node name=\"hero\" type=\"role\" files=\"m/cube.mesh\" "
                 "binds=\"s/fx/glow.effect;;s/fx/spark.effect;s/fx/glow.effect\">"
                 "<event type=\"speak\" time=\"0\" duration=\"0.125\" text=\"one\"/>"
                 "<event type=\"speak\" time=\"0.5\" duration=\"0.125\" text=\"two\"/>"
                 "</node></story>");
    const bool packs = QXEffectSystem::sLoadUsePack;
    QXEffectSystem::sLoadUsePack = false;
    QXStoryManager* manager = QXStoryManager::instance();
    manager->init(nullptr, nullptr);
    std::unique_ptr<QXStory> story(QXStory::createObj());
    story->setStory("s/bound.story");
    ASSERT_TRUE(engine.pumpUntil([&] { return story->isInited(); }));
    story->start();
    QXStoryNode* hero = story->getNode(0);
    ASSERT_NE(hero, nullptr);
    QXRole* role = hero->role.get();
    ASSERT_NE(role, nullptr);

    // Each url once, however often the list names it; the empty entry binds
    // nothing.
    const std::string urls[] = {"s/fx/glow.effect", "s/fx/spark.effect"};
    auto expectBound = [&urls](QXAvatar& character, bool sound, const char* who) {
        EXPECT_EQ(character.effects.size(), 2u) << who;
        for (const std::string& url : urls) {
            const auto found = character.effects.find(url);
            ASSERT_NE(found, character.effects.end()) << who << " " << url;
            ASSERT_EQ(found->second.size(), 1u) << who << " " << url;
            auto* effect = dynamic_cast<QXEffectSystem*>(found->second.front().get());
            ASSERT_NE(effect, nullptr) << who << " " << url;
            EXPECT_EQ(effect->getParent(), &character) << who << " " << url;
            EXPECT_EQ(effect->owner.get(), &character) << who << " " << url;
            EXPECT_EQ(effect->getZOrder(), 0x7FFFFF) << who << " " << url;
            EXPECT_FLOAT_EQ(effect->getPositionX(), 0.0f) << who << " " << url;
            EXPECT_FLOAT_EQ(effect->delay, 0.0f) << who << " " << url;
            EXPECT_EQ(effect->playSound, sound) << who << " " << url;
            EXPECT_EQ(effect->mShakeEnable, sound) << who << " " << url;
        }
    };
    // The role plays its sounds, so its effects sound and shake.
    expectBound(*role, true, "role");
    EXPECT_TRUE(role->pendingEffects.empty());

    // Two speeches: the portrait wears the effects each time, and nothing is
    // left waiting on it.
    QXAvatarSet* portrait = manager->getPortrait();
    ASSERT_NE(portrait, nullptr);
    engine.frame(0.0f);
    for (int speech = 0; speech < 2; ++speech) {
        const std::string said = speech == 0 ? "one" : "two";
        ASSERT_TRUE(engine.pumpUntil([&] { return manager->getText()->getTitleText() == said; })) << said;
        expectBound(*portrait, false, "portrait");
        EXPECT_TRUE(portrait->pendingEffects.empty()) << said;
    }
    story->stop();
    QXEffectSystem::sLoadUsePack = packs;
}

// Keyframes, nodes and events have one holder: deleting one that is still
// listed takes it out of the list, so the holder never deletes it again.
TEST(StoryPlayer, ARecordDeletedWhileListedLeavesItsList)
{
    StoryEngine engine;
    std::unique_ptr<QXStory> story(QXStory::createObj());
    QXStoryCamera* first = addKey(*story, 0.5f, 10.0f);
    QXStoryCamera* second = addKey(*story, 1.0f, 20.0f);
    QXStoryNode* hero = addNode(*story, QXStoryNode::NODE_ROLE, "hero");
    QXStoryNode* panel = addNode(*story, QXStoryNode::NODE_UI, "panel");
    QXStoryEvent* wave = addEvent(*hero, QXStoryEvent::EVENT_APPEAR, 0.0f, 0.0f, QXVector3());
    QXStoryEvent* walk = addEvent(*hero, QXStoryEvent::EVENT_MOVE, 0.5f, 0.5f, QXVector3());

    delete first;
    delete panel;
    delete wave;
    ASSERT_EQ(story->getCameraCount(), 1);
    EXPECT_EQ(story->getCamera(0), second);
    ASSERT_EQ(story->getNodeCount(), 1);
    EXPECT_EQ(story->getNode(0), hero);
    ASSERT_EQ(hero->getEventCount(), 1);
    EXPECT_EQ(hero->getEvent(0), walk);

    // A record taken out by remove no longer names the list it left: deleting
    // a copy of a keyframe, or the story after its lists went, touches
    // nothing of it.
    QXStoryCamera copy(*second);
    story->removeCamera(second);
    EXPECT_EQ(story->getCameraCount(), 0);
    story.reset();
}
