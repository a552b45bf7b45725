// Story documents and the editing of a story's lists: every field read,
// written back and read again unchanged; empty list pieces, events without a
// type and short vectors; insert indices from outside the lists; moving and
// removing nodes; the part urls of a node.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/world/StoryTestSupport.h"
#include "ui/QXLayout.h"

using namespace story_test;

namespace {

const char* const kDocument =
    "<story duration=\"12.5\" showCaption=\"1\" canSkip=\"0\">"
    "<camera eye=\"1,2,3\" center=\"4,5,6\" up=\"0,0,1\" time=\"0.5\"/>"
    "<node name=\"hero\" type=\"role\" files=\"a;;c\" animset=\"anims/hero.txt\" binds=\"fx/glow.effect;\""
    " mainRole=\"1\">"
    "<event type=\"move\" pos=\"1.5,2,-0.333\" rot=\"90\" scale=\"2\" playAction=\"run\" nextAction=\"idle\""
    " effectUrl=\"fx/hit.effect\" effectFollow=\"0\" effectDelay=\"1\" effectDuration=\"2.25\" text=\"hello\""
    " uipos=\"2\" time=\"1\" duration=\"0.5\"/>"
    "<event pos=\"4,5\" time=\"3\" type=\"jump\" effectFollow=\"2\"/>"
    "</node>"
    "<node name=\"bare\" type=\"ui\"/>"
    "<camera eye=\"7\" time=\"2\"/>"
    "</story>";

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(StoryFile, ReadsEveryFieldOfTheDocument)
{
    std::unique_ptr<QXStory> story = readStory(kDocument);
    EXPECT_TRUE(story->isInited());
    EXPECT_FLOAT_EQ(story->mDuration, 12.5f);
    EXPECT_TRUE(story->mShowCaption);
    EXPECT_FALSE(story->mCanSkip);

    ASSERT_EQ(story->getCameraCount(), 2);
    const QXStoryCamera* key = story->getCamera(0);
    EXPECT_FLOAT_EQ(key->time, 0.5f);
    EXPECT_FLOAT_EQ(key->eye.z, 3.0f);
    EXPECT_FLOAT_EQ(key->center.x, 4.0f);
    EXPECT_FLOAT_EQ(key->up.z, 1.0f);
    // A camera after the nodes is still a camera; a one-number vector reads
    // its missing components as 0.
    const QXStoryCamera* late = story->getCamera(1);
    EXPECT_FLOAT_EQ(late->eye.x, 7.0f);
    EXPECT_FLOAT_EQ(late->eye.y, 0.0f);
    EXPECT_FLOAT_EQ(late->eye.z, 0.0f);

    ASSERT_EQ(story->getNodeCount(), 2);
    QXStoryNode* hero = story->getNode(0);
    EXPECT_EQ(hero->story.get(), story.get());
    EXPECT_EQ(hero->name, "hero");
    EXPECT_EQ(hero->type, QXStoryNode::NODE_ROLE);
    EXPECT_EQ(hero->files, (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(hero->animset, "anims/hero.txt");
    EXPECT_EQ(hero->binds, (std::vector<std::string>{"fx/glow.effect", ""}));
    EXPECT_TRUE(hero->mainRole);

    ASSERT_EQ(hero->getEventCount(), 2);
    const QXStoryEvent* move = hero->getEvent(0);
    EXPECT_EQ(move->node.get(), hero);
    EXPECT_EQ(move->type, QXStoryEvent::EVENT_MOVE);
    EXPECT_FLOAT_EQ(move->pos.x, 1.5f);
    EXPECT_FLOAT_EQ(move->pos.z, -0.333f);
    EXPECT_FLOAT_EQ(move->rot, 90.0f);
    EXPECT_FLOAT_EQ(move->scale, 2.0f);
    EXPECT_EQ(move->playAction, "run");
    EXPECT_EQ(move->nextAction, "idle");
    EXPECT_EQ(move->effectUrl, "fx/hit.effect");
    EXPECT_FALSE(move->effectFollow);
    EXPECT_FLOAT_EQ(move->effectDelay, 1.0f);
    EXPECT_FLOAT_EQ(move->effectDuration, 2.25f);
    EXPECT_EQ(move->text, "hello");
    EXPECT_EQ(move->uipos, 2);
    EXPECT_FLOAT_EQ(move->time, 1.0f);
    EXPECT_FLOAT_EQ(move->duration, 0.5f);

    // An unknown type name leaves the type as it was, a missing scale reads
    // as 0 (a script's new event has 1), and a switch is on only for 1.
    const QXStoryEvent* bare = hero->getEvent(1);
    EXPECT_EQ(bare->type, 0);
    EXPECT_FLOAT_EQ(bare->scale, 0.0f);
    EXPECT_FLOAT_EQ(QXStoryEvent().scale, 1.0f);
    EXPECT_FALSE(bare->effectFollow);
    EXPECT_FLOAT_EQ(bare->pos.y, 5.0f);
    EXPECT_FLOAT_EQ(bare->pos.z, 0.0f);

    // No files attribute: one empty piece.
    QXStoryNode* plain = story->getNode(1);
    EXPECT_EQ(plain->type, QXStoryNode::NODE_UI);
    EXPECT_EQ(plain->files, std::vector<std::string>{""});
    EXPECT_EQ(plain->getEventCount(), 0);
}

TEST(StoryFile, WritesWhatItReadAndReadsItBackUnchanged)
{
    std::unique_ptr<QXStory> story = readStory(kDocument);
    const std::string written = writeStory(*story);
    const std::string parts[] = {
        "duration=\"12.5\"",
        "showCaption=\"1\"",
        "canSkip=\"0\"",
        "files=\"a;;c\"",
        "binds=\"fx/glow.effect;\"",
        "pos=\"1.5,2,-0.33\"",
        "effectDuration=\"2.25\"",
        "uipos=\"2\"",
        "type=\"move\"",
        "type=\"role\"",
        "type=\"ui\"",
        "eye=\"7,0,0\"",
        "files=\"\"",
        "effectFollow=\"0\"",
        "mainRole=\"1\"",
    };
    for (const std::string& part : parts)
        EXPECT_TRUE(has(written, part)) << part << " missing from " << written;
    // The event of type 0 is written without a type, and reads back as 0.
    std::unique_ptr<QXStory> again = readStory(written);
    EXPECT_EQ(again->getNode(0)->getEvent(1)->type, 0);
    QXXMLTree doc;
    doc.loadText(written);
    std::unique_ptr<QXXML> node(doc.element("node"));
    std::unique_ptr<QXXML> event(node->element("event"));
    event->nextElement();
    ASSERT_TRUE(event->hasElement());
    EXPECT_EQ(event->get("time"), "3");
    EXPECT_EQ(event->get("type"), "");
    // Cameras are written before the nodes, and a second pass is the same.
    EXPECT_LT(written.rfind("<camera"), written.find("<node"));
    EXPECT_EQ(writeStory(*again), written);
}

TEST(StoryFile, ReadingAppendsToWhatTheStoryHas)
{
    std::unique_ptr<QXStory> story = readStory(kDocument);
    QXXMLTree doc;
    doc.loadText(kDocument);
    story->readXML(&doc);
    EXPECT_EQ(story->getCameraCount(), 4);
    EXPECT_EQ(story->getNodeCount(), 4);
}

TEST(StoryFile, DocumentsFromTheAssetQueueInitialiseAndAutoStart)
{
    StoryEngine engine;
    engine.serve("s/intro.story", kDocument);
    std::unique_ptr<QXStory> story(QXStory::createObj());
    EventLog inited;
    EventLog playout;
    story->addEventListener(QXObjEvent::OBJ_INITED, inited.fn());
    story->addEventListener(QXObjEvent::OBJ_PLAYOUT, playout.fn());
    engine.frame(1.0f);
    story->setAutoStart(true);
    story->setStory("s/intro.story");
    ASSERT_TRUE(engine.pumpUntil([&] { return story->isInited(); }));
    EXPECT_EQ(inited.calls, 1);
    EXPECT_EQ(story->getResUrl(), "s/intro.story");
    EXPECT_EQ(story->getNodeCount(), 2);
    EXPECT_TRUE(story->mPlaying);
    // A second story of the same url reads the parsed document at once.
    std::unique_ptr<QXStory> second(QXStory::createObj());
    second->setStory("s/intro.story");
    EXPECT_TRUE(second->isInited());
    EXPECT_EQ(second->getCameraCount(), 2);
    story->stop();
    EXPECT_FALSE(story->mPlaying);
    engine.frame(1.0f);
    EXPECT_EQ(playout.calls, 1);
}

// The asset queue builds a file by its extension and hands its listeners
// what it built. A story or layout named with another kind's extension (a
// config file, an animation set, bytes of no known kind) arrives as that
// kind: neither reads it as its document, and one of its own kind is read.
TEST(StoryFile, StoriesAndLayoutsReadOnlyTheDocumentsTheQueueBuilt)
{
    struct Case {
        const char* name;
        const char* storyBody;
        const char* layoutBody;
        bool read;
    };
    const Case cases[] = {
        {"config.txt", "[story]\r\nduration=1", "[panel]\r\nx=1", false},
        {"lines.txt", "idle=0;hero,0,1,10,40", "idle=0;hero,0,1,10,40", false},
        {"bytes.bin", "<story duration=\"1\"/>", "<component name=\"p\"/>", false},
        {"good.story", "<story duration=\"1\"/>", "<component name=\"p\"/>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoryEngine engine;
        const std::string storyUrl = std::string("s/") + c.name;
        const std::string layoutUrl = std::string("ui/") + c.name;
        engine.serve(storyUrl, c.storyBody);
        engine.serve(layoutUrl, c.layoutBody);
        std::unique_ptr<QXStory> story(QXStory::createObj());
        story->setStory(storyUrl);
        QXLayout* layout = QXLayout::createObj();
        QXLayer::uiLayer()->addChild(layout);
        layout->setLayout(layoutUrl);
        engine.pumpUntil([&] { return !engine.assets.isPending(storyUrl) && !engine.assets.isPending(layoutUrl); });
        EXPECT_EQ(story->isInited(), c.read);
        EXPECT_EQ(layout->isInited(), c.read);
        EXPECT_EQ(layout->getPendingUrl(), "");
        layout->removeFromParent(true);
        if (!layout->autoDispose)
            QXDisposePool::instance()->add(layout);
        engine.endFrame();
    }
}

TEST(StoryLists, InsertIndicesFromOutsideClampOrAppend)
{
    // Three entries a, b, c first; then x at the index.
    struct Case {
        int index;
        int expectedAt;
    };
    const Case cases[] = {
        {-1, 3}, {3, 3}, {99, 3}, {2147483647, 3}, {0, 0}, {1, 1}, {-2, 0}, {-2147483647 - 1, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QXStory> story(QXStory::createObj());
        QXStoryNode holder;
        QXStoryCamera* keys[3];
        QXStoryNode* nodes[3];
        QXStoryEvent* events[3];
        for (int i = 0; i < 3; ++i) {
            keys[i] = new QXStoryCamera();
            story->addCamera(keys[i]);
            nodes[i] = new QXStoryNode();
            story->addNode(nodes[i]);
            events[i] = new QXStoryEvent();
            holder.addEvent(events[i]);
        }
        auto* key = new QXStoryCamera();
        story->addCamera(key, c.index);
        auto* node = new QXStoryNode();
        story->addNode(node, c.index);
        auto* event = new QXStoryEvent();
        holder.addEvent(event, c.index);
        EXPECT_EQ(story->getCameraIndex(key), c.expectedAt) << c.index;
        EXPECT_EQ(story->getNodeIndex(node), c.expectedAt) << c.index;
        EXPECT_EQ(holder.getEventIndex(event), c.expectedAt) << c.index;
        EXPECT_EQ(story->getCameraCount(), 4);
        EXPECT_EQ(story->getNodeCount(), 4);
        EXPECT_EQ(holder.getEventCount(), 4);
        // The others keep their order around it.
        EXPECT_LT(story->getNodeIndex(nodes[0]), story->getNodeIndex(nodes[2]));
        // One already listed changes nothing, wherever it is asked to go.
        story->addCamera(key, 0);
        story->addNode(node, 0);
        holder.addEvent(event, 0);
        EXPECT_EQ(story->getCameraIndex(key), c.expectedAt);
        EXPECT_EQ(story->getNodeIndex(node), c.expectedAt);
        EXPECT_EQ(holder.getEventIndex(event), c.expectedAt);
        EXPECT_EQ(story->getNodeCount(), 4);
    }
}

TEST(StoryLists, LookupsOutsideTheListsAreNullAndRemoveDeletes)
{
    std::unique_ptr<QXStory> story(QXStory::createObj());
    auto* key = new QXStoryCamera();
    story->addCamera(key);
    auto* node = new QXStoryNode();
    story->addNode(node);
    for (int index : {-1, 1, 2147483647}) {
        EXPECT_EQ(story->getCamera(index), nullptr);
        EXPECT_EQ(story->getNode(index), nullptr);
        EXPECT_EQ(node->getEvent(index), nullptr);
    }
    QXStoryCamera stranger;
    EXPECT_EQ(story->getCameraIndex(&stranger), -1);
    story->removeCamera(&stranger);
    EXPECT_EQ(story->getCameraCount(), 1);
    // An event names its node weakly: it reads null once the node is gone.
    auto* event = new QXStoryEvent();
    QXStoryNode other;
    event->node = &other;
    node->addEvent(event);
    {
        auto* gone = new QXStoryNode();
        event->node = gone;
        delete gone;
    }
    EXPECT_EQ(event->node.get(), nullptr);
    story->removeNode(node);
    story->removeCamera(key);
    EXPECT_EQ(story->getNodeCount(), 0);
    EXPECT_EQ(story->getCameraCount(), 0);
}

TEST(StoryLists, SwitchNodeMovesWithinTheListOrRefuses)
{
    struct Case {
        int from;
        int to;
        bool moved;
        const char* order;
    };
    const Case cases[] = {
        {0, 5, true, "bca"},  {0, 1, true, "bac"},   {2, 0, true, "cab"},  {1, -1, true, "acb"},
        {1, 1, false, "abc"}, {-1, 0, false, "abc"}, {3, 0, false, "abc"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QXStory> story(QXStory::createObj());
        for (const char* name : {"a", "b", "c"})
            addNode(*story, QXStoryNode::NODE_UI, name);
        EXPECT_EQ(story->switchNode(c.from, c.to), c.moved) << c.from << " to " << c.to;
        std::string order;
        for (int i = 0; i < story->getNodeCount(); ++i)
            order += story->getNode(i)->name;
        EXPECT_EQ(order, c.order) << c.from << " to " << c.to;
    }
}

TEST(StoryNode, PartUrlsFillTheListToFourEntries)
{
    QXStoryNode node;
    node.setHairResUrl("m/hair.mesh");
    EXPECT_EQ(node.files, (std::vector<std::string>{"", "", "m/hair.mesh", ""}));
    EXPECT_EQ(node.getHairResUrl(), "m/hair.mesh");
    EXPECT_EQ(node.getWeaponResUrl(), "");
    QXStoryNode bodyOnly;
    bodyOnly.files = {"m/body.mesh"};
    EXPECT_EQ(bodyOnly.getBodyResUrl(), "m/body.mesh");
    EXPECT_EQ(bodyOnly.getWeaponResUrl(), "");
    EXPECT_EQ(bodyOnly.getFaceResUrl(), "");
    bodyOnly.setFaceResUrl("m/face.mesh");
    EXPECT_EQ(bodyOnly.files, (std::vector<std::string>{"m/body.mesh", "", "", "m/face.mesh"}));
}
