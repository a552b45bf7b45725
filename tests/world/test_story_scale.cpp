// A cut-scene editor with thousands of keyframes, nodes and events: every
// edit and lookup by item or by position costs the same in a list of n and
// of 4n, from the front, the middle and the back. The lists were searched
// and closed up behind each removal, so emptying one cost its length
// squared.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/CostAtScale.h"
#include "tests/world/StoryTestSupport.h"

namespace {

using costatscale::SequenceOps;

// The story's keyframes and nodes and one node's events, each n long.
struct Holders {
    std::unique_ptr<QXStory> story{QXStory::createObj()};
    QXStoryNode* eventNode = nullptr;
    std::vector<SequenceOps> lists;

    explicit Holders(int n)
    {
        eventNode = new QXStoryNode();
        story->addNode(eventNode);
        QXStory* s = story.get();
        QXStoryNode* node = eventNode;
        lists.push_back({"keyframes", [s] { return s->getCameraCount(); },
                         [s](int i) -> void* { return s->getCamera(i); },
                         [s](void* p) { return s->getCameraIndex(static_cast<QXStoryCamera*>(p)); },
                         [s](int i) { s->addCamera(new QXStoryCamera(), i); },
                         [s](void* p) { s->removeCamera(static_cast<QXStoryCamera*>(p)); }});
        // The node that holds the events stays first, out of the forms' way.
        lists.push_back({"nodes", [s] { return s->getNodeCount() - 1; },
                         [s](int i) -> void* { return s->getNode(i + 1); },
                         [s](void* p) { return s->getNodeIndex(static_cast<QXStoryNode*>(p)) - 1; },
                         [s](int i) { s->addNode(new QXStoryNode(), i < 0 ? -1 : i + 1); },
                         [s](void* p) { s->removeNode(static_cast<QXStoryNode*>(p)); }});
        lists.push_back({"events", [node] { return node->getEventCount(); },
                         [node](int i) -> void* { return node->getEvent(i); },
                         [node](void* p) { return node->getEventIndex(static_cast<QXStoryEvent*>(p)); },
                         [node](int i) { node->addEvent(new QXStoryEvent(), i); },
                         [node](void* p) { node->removeEvent(static_cast<QXStoryEvent*>(p)); }});
        for (SequenceOps& list : lists)
            for (int i = 0; i < n; ++i)
                list.addFresh(-1);
    }
};

// The forms on a story of n entries a list.
std::vector<costatscale::Form> formsOf(Holders& h)
{
    static constexpr int kBatch = 48;
    std::vector<costatscale::Form> out;
    for (SequenceOps& list : h.lists)
        costatscale::append(out, costatscale::sequenceForms(list, kBatch));
    QXStory* s = h.story.get();
    out.push_back({"nodes moved front to back", [s] {
                       for (int k = 0; k < kBatch; ++k)
                           s->switchNode(1, -1);
                   }});
    out.push_back({"nodes moved back to front", [s] {
                       for (int k = 0; k < kBatch; ++k)
                           s->switchNode(s->getNodeCount() - 1, 1);
                   }});
    return out;
}

TEST(StoryLists, EditsAndLookupsCostTheSameInALongerList)
{
    constexpr int kN = 2048;
    Holders small(kN);
    Holders large(4 * kN);
    costatscale::expectFlat(formsOf(small), formsOf(large));
    for (Holders* h : {&small, &large}) {
        EXPECT_EQ(h->story->getNodeIndex(h->eventNode), 0);
        for (SequenceOps& list : h->lists)
            EXPECT_EQ(list.count(), h == &small ? kN : 4 * kN) << list.name;
    }
}

}  // namespace
