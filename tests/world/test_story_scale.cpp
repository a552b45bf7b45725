// A cut-scene editor with thousands of keyframes, nodes and events: every
// edit and lookup by item or by position costs the same in a list of n and
// of 4n, from the front, the middle and the back. The lists were searched
// and closed up behind each removal, so emptying one cost its length
// squared.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/CostAtScale.h"
#include "tests/world/StoryTestSupport.h"

namespace {

using costatscale::Costs;

// One of the three lists, reached through the story's and the node's own
// operations.
struct ListOps {
    std::string name;
    std::function<int()> count;
    std::function<void*(int)> at;
    std::function<int(void*)> indexOf;
    std::function<void(int)> addFresh;
    std::function<void(void*)> remove;
};

struct Holders {
    std::unique_ptr<QXStory> story{QXStory::createObj()};
    QXStoryNode* eventNode = nullptr;
    std::vector<ListOps> lists;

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
        for (ListOps& list : lists)
            for (int i = 0; i < n; ++i)
                list.addFresh(-1);
    }
};

enum class Place { Front, Middle, Back };

int placeIn(int count, Place place)
{
    return place == Place::Front ? 0 : place == Place::Middle ? count / 2 : count - 1;
}

// The cost of each form on a story of n entries a list.
std::vector<Costs> formCosts(int n)
{
    constexpr int kBatch = 48;
    constexpr int kRuns = 5;
    Holders h(n);
    std::vector<Costs> out;
    const struct {
        Place place;
        const char* name;
    } places[] = {{Place::Front, "front"}, {Place::Middle, "middle"}, {Place::Back, "back"}};
    for (ListOps& list : h.lists) {
        for (const auto& p : places) {
            const std::string where = list.name + " " + p.name;
            // A removal by item, the list refilled at the same place after.
            out.push_back({where + " remove",
                           costatscale::quickest(
                               kRuns,
                               [&] {
                                   for (int k = 0; k < kBatch; ++k)
                                       list.remove(list.at(placeIn(list.count(), p.place)));
                               },
                               [&] {
                                   for (int k = 0; k < kBatch; ++k)
                                       list.addFresh(p.place == Place::Back ? -1 : placeIn(list.count(), p.place));
                               })});
            int found = 0;
            out.push_back({where + " index", costatscale::quickest(
                                                 kRuns,
                                                 [&] {
                                                     for (int k = 0; k < kBatch; ++k)
                                                         found += list.indexOf(list.at(placeIn(list.count(), p.place)));
                                                 },
                                                 [] {})});
            EXPECT_GT(found, -1);
            // An insert at the place, taken out again after.
            out.push_back({where + " insert", costatscale::quickest(
                                                  kRuns,
                                                  [&] {
                                                      for (int k = 0; k < kBatch; ++k)
                                                          list.addFresh(placeIn(list.count() + 1, p.place));
                                                  },
                                                  [&] {
                                                      for (int k = 0; k < kBatch; ++k)
                                                          list.remove(list.at(placeIn(list.count() - 1, p.place)));
                                                  })});
            EXPECT_EQ(list.count(), n) << where;
        }
    }
    QXStory* s = h.story.get();
    out.push_back({"nodes moved front to back", costatscale::quickest(
                                                    kRuns,
                                                    [&] {
                                                        for (int k = 0; k < kBatch; ++k)
                                                            s->switchNode(1, -1);
                                                    },
                                                    [] {})});
    out.push_back({"nodes moved back to front", costatscale::quickest(
                                                    kRuns,
                                                    [&] {
                                                        for (int k = 0; k < kBatch; ++k)
                                                            s->switchNode(s->getNodeCount() - 1, 1);
                                                    },
                                                    [] {})});
    EXPECT_EQ(s->getNodeIndex(h.eventNode), 0);
    return out;
}

TEST(StoryLists, EditsAndLookupsCostTheSameInALongerList)
{
    constexpr int kN = 2048;
    const std::vector<Costs> small = formCosts(kN);
    const std::vector<Costs> large = formCosts(4 * kN);
    ASSERT_EQ(small.size(), large.size());
    for (std::size_t i = 0; i < small.size(); ++i) {
        Costs c{small[i].form, small[i].small, large[i].small};
        std::printf("%s\n", c.text().c_str());
        EXPECT_TRUE(c.flat()) << c.text();
    }
}

}  // namespace
