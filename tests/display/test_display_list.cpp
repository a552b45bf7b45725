/*
 * Exercises the display tree with GoogleTest: how containers accept, refuse, order, move and drop
 * children, and how sorting, rendering and disposal react to those changes. Most tests build a
 * small tree through Tree and named, change it, and then compare the child list, the parent
 * pointers or a journal written by recording objects with an expected result. The randomized tests
 * run a fixed pseudo-random sequence against a plain model, and the cost tests compare timings at
 * n and 4n children. The dispose pool is shared by the whole process, so a test that queues
 * objects empties the pool again before it ends.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RecordingObject.h"
#include "core/CoreModule.h"
#include "core/QXDisposePool.h"
#include "core/QXTweenProp.h"
#include "display/DisplayModule.h"
#include "display/QXChildList.h"
#include "display/QXDisplayContainer.h"
#include "display/QXGrabImage.h"
#include "display/QXImage.h"
#include "display/QXImage3D.h"
#include "display/QXImageAnim.h"
#include "display/QXLayer.h"
#include "display/QXSprite.h"
#include "display/QXStage.h"
#include "tests/support/CostAtScale.h"
#include "tests/support/TestModules.h"

namespace {

// Owns test objects; detaches before deleting so nothing dangles.
struct Tree {
    // Holds each object through a base pointer; raw pointers handed out by make stay valid only as
    // long as the Tree does.
    std::vector<std::unique_ptr<QXDisplayObject>> owned;

    // Constructs a T, stores it in owned and returns it with its full type. The caller must not
    // delete the result, because the Tree does so.
    template <class T, class... Args>
    T* make(Args&&... args)
    {
        owned.emplace_back(new T(std::forward<Args>(args)...));
        return static_cast<T*>(owned.back().get());
    }
};

// Reads the child list directly, front to back, so a comparison with the result checks membership
// and order at once.
std::vector<std::string> names(const QXDisplayContainer& c)
{
    std::vector<std::string> out;
    for (QXDisplayObject* child : c.children)
        out.push_back(child->name);
    return out;
}

// Assigns the name field directly instead of calling setName; the sprite belongs to the tree and
// has no parent yet.
QXSprite* named(Tree& tree, const char* n)
{
    QXSprite* s = tree.make<QXSprite>();
    s->name = n;
    return s;
}

}  // namespace

TEST(DisplayRecords, DumpReportsTheFixedInstanceSizes)
{
    registerCoreModule(testModules());
    registerDisplayModule(testModules());
    // The sizes are written out as numbers and not taken from sizeof, so they stay fixed when a
    // class changes its layout.
    const struct {
        const char* name;
        const QXObject::Type* record;
        int size;
    } kRecords[] = {
        {"QXDisplayObject", &QXDisplayObject::sType, 192},
        {"QXDisplayContainer", &QXDisplayContainer::sType, 208},
        {"QXSprite", &QXSprite::sType, 208},
        {"QXStage", &QXStage::sType, 264},
        {"QXImage", &QXImage::sType, 420},
        {"QXImageAnim", &QXImageAnim::sType, 444},
        {"QXImage3D", &QXImage3D::sType, 436},
        {"QXGrabImage", &QXGrabImage::sType, 444},
        {"QXLayer", &QXLayer::sType, 220},
    };
    for (const auto& record : kRecords) {
        const QXObject::Type* type = QXObject::TYPE(record.name);
        // Compares addresses, so the lookup by name must return the very record of the class. It
        // has to be an ASSERT because the lines below dereference type.
        ASSERT_EQ(type, record.record) << record.name;
        testing::internal::CaptureStdout();
        QXObject::DUMP(type);
        const std::string line = testing::internal::GetCapturedStdout();
        // Expects one tab-separated line of name, size and live count, such as QXSprite, 208 and
        // the current count. No object is made between the dump and this read, so both see the
        // same count.
        EXPECT_EQ(line, std::string(record.name) + "\t" + std::to_string(record.size) + "\t" +
                            std::to_string(type->liveCount) + "\n");
    }
}

TEST(DisplayContainer, AddChildPositions)
{
    struct Case {
        const char* what;
        int index;
        int expectedReturn;
        std::vector<std::string> expectedOrder;
    };
    // Each case starts from a, b, c. Index 2 puts x before c and returns 2, while -1 appends and
    // returns 3. The highest index taken is the child count, so 3 works and 4 is refused with -1.
    const Case cases[] = {
        {"append with -1", -1, 3, {"a", "b", "c", "x"}},
        {"insert at the front", 0, 0, {"x", "a", "b", "c"}},
        {"insert in the middle", 2, 2, {"a", "b", "x", "c"}},
        {"insert at the end", 3, 3, {"a", "b", "c", "x"}},
        {"index past the end is refused", 4, -1, {"a", "b", "c"}},
        {"index below -1 is refused", -2, -1, {"a", "b", "c"}},
    };
    // A fresh tree for each case keeps the x of one case out of the next.
    for (const Case& c : cases) {
        Tree tree;
        QXSprite* parent = named(tree, "p");
        for (const char* n : {"a", "b", "c"})
            parent->addChild(named(tree, n));
        QXSprite* x = named(tree, "x");
        EXPECT_EQ(parent->addChild(x, c.index), c.expectedReturn) << c.what;
        EXPECT_EQ(names(*parent), c.expectedOrder) << c.what;
        // A refused child must be left without a parent, not half attached.
        EXPECT_EQ(x->parent, c.expectedReturn >= 0 ? parent : nullptr) << c.what;
    }
}

TEST(DisplayContainer, AddingAMemberAgainReturnsItsPositionAndChangesNothing)
{
    Tree tree;
    QXSprite* parent = named(tree, "p");
    for (const char* n : {"a", "b", "c"})
        parent->addChild(named(tree, n));
    // The child at position 2 is asked to go to 0, but being a member already it stays put and its
    // current position 2 comes back. To reorder a child it has to be removed first.
    EXPECT_EQ(parent->addChild(parent->children[2], 0), 2);
    EXPECT_EQ(names(*parent), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(DisplayContainer, RefusesNullAndCycles)
{
    Tree tree;
    QXSprite* root = named(tree, "root");
    QXSprite* mid = named(tree, "mid");
    QXSprite* leaf = named(tree, "leaf");
    root->addChild(mid);
    mid->addChild(leaf);
    EXPECT_EQ(root->addChild(nullptr), -1);
    EXPECT_EQ(root->addChild(root), -1);
    // leaf already sits below root through mid, so this link would close a loop and every walk
    // down the tree would go round forever.
    EXPECT_EQ(leaf->addChild(root), -1);
    // A refusal must leave the existing links as they were, so root still has no parent and mid
    // still hangs under root.
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(mid->parent, root);
}

// A tree is never deeper than the walks over it can go: a chain is refused
// at its last level, whether it grows at the bottom or a deep subtree is
// hung under a deep parent; a tree within the bound takes any child.
TEST(DisplayContainer, RefusesTreesDeeperThanTheWalksGo)
{
    Tree tree;
    const int most = QXDisplayContainer::kMostLevels;
    std::vector<QXSprite*> chain{tree.make<QXSprite>()};
    // Starts at 1 because the first sprite is already level one. Afterwards the chain has exactly
    // the allowed number of levels, and chain[i] sits on level i + 1.
    for (int i = 1; i < most; ++i) {
        QXSprite* next = tree.make<QXSprite>();
        ASSERT_EQ(chain.back()->addChild(next), 0) << "level " << i + 1;
        chain.push_back(next);
    }
    QXSprite* extra = tree.make<QXSprite>();
    EXPECT_EQ(chain.back()->addChild(extra), -1) << "one level past the bound";
    EXPECT_EQ(extra->parent, nullptr);
    // chain[most - 2] is on the last level but one and already holds chain[most - 1], so extra
    // lands on the last allowed level at index 1.
    EXPECT_EQ(chain[most - 2]->addChild(extra), 1) << "a leaf beside the last level";

    // A subtree ten levels deep fits under a parent with ten levels to
    // spare and not under one with four; a whole chain moved under a root
    // that has a parent of its own is one level too many.
    std::vector<QXSprite*> branch{tree.make<QXSprite>()};
    for (int i = 1; i < 10; ++i) {
        branch.push_back(tree.make<QXSprite>());
        branch[i - 1]->addChild(branch[i]);
    }
    // chain[most - 5] is on level most - 4, which leaves four levels below it for a branch that
    // needs ten.
    EXPECT_EQ(chain[most - 5]->addChild(branch[0]), -1);
    EXPECT_EQ(branch[0]->parent, nullptr);
    // chain[most - 11] is on level most - 10, so the ten levels of the branch fit exactly. The
    // result is 1 because the next link of the chain already has index 0.
    EXPECT_EQ(chain[most - 11]->addChild(branch[0]), 1);
    QXSprite* top = tree.make<QXSprite>();
    QXSprite* below = tree.make<QXSprite>();
    top->addChild(below);
    // chain[1] heads most - 1 levels and below is on level 2, which makes most + 1 together. The
    // refusal must also keep chain[1] under its old parent.
    EXPECT_EQ(below->addChild(chain[1]), -1);
    EXPECT_EQ(chain[1]->parent, chain[0]);
}

// The levels a container counts for a tree stay right through every change
// of it: read as the deepest place under a chain of the most levels a tree
// may have where the tree is still taken.
TEST(DisplayContainer, LevelsFollowEveryChangeOfTheTree)
{
    Tree tree;
    const int most = QXDisplayContainer::kMostLevels;
    std::vector<QXSprite*> chain{tree.make<QXSprite>()};
    for (int i = 1; i < most; ++i) {
        chain.push_back(tree.make<QXSprite>());
        chain[i - 1]->addChild(chain[i]);
    }
    // Measures the levels of a tree from outside by a binary search for the deepest chain link
    // that still accepts it. A tree of L levels fits under chain[i] when i + 1 + L is at most the
    // bound, so the deepest link is most - 1 - L and the return value is L. With three levels, the
    // link found is most - 4. The root must have no parent when this is called.
    auto levelsOf = [&](QXSprite* root) {
        // chain[i] has i + 1 levels from the top down to itself.
        int low = 0;
        int high = most - 1;
        int deepest = -1;
        while (low <= high) {
            const int middle = (low + high) / 2;
            if (chain[middle]->addChild(root) >= 0) {
                // Takes the tree off again after each accepted probe, so the chain is back to its
                // bare length before the next one.
                chain[middle]->removeChild(root);
                deepest = middle;
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        return most - 1 - deepest;
    };
    QXSprite* r = named(tree, "r");
    QXSprite* s[8];
    for (QXSprite*& each : s)
        each = tree.make<QXSprite>();
    // A plain display object cannot hold children but still takes up one level below its parent.
    auto* leaf = tree.make<QXDisplayObject>();
    QXSprite* doomed = nullptr;
    // The steps build on each other: each changes the tree the one before it left, so neither
    // their order nor a single step can be altered without recounting the levels after it.
    const struct {
        const char* what;
        std::function<void()> change;
        int levels;
    } steps[] = {
        {"an empty container", [] {}, 1},
        {"a leaf that is no container", [&] { r->addChild(leaf); }, 2},
        {"an empty container beside it", [&] { r->addChild(s[0]); }, 2},
        {"a child under that container", [&] { s[0]->addChild(s[1]); }, 3},
        {"a chain hung below the grandchild",
         [&] {
             s[1]->addChild(s[2]);
             // Kept out of the Tree because a later step deletes it by hand; owning it there as
             // well would delete it twice.
             doomed = new QXSprite();
             s[2]->addChild(doomed);
         },
         5},
        {"a second branch as deep",
         [&] {
             // Gives r, s[3], s[4], s[5] and s[6], five levels like the first branch, so taking
             // out either branch alone must leave the count at five.
             r->addChild(s[3]);
             s[3]->addChild(s[4]);
             s[4]->addChild(s[5]);
             s[5]->addChild(s[6]);
         },
         5},
        {"the first branch taken out", [&] { r->removeChild(s[0]); }, 5},
        {"the first back, the second emptied",
         [&] {
             // The order matters for what is tested: the first branch is back before the second
             // loses its children, so the five levels now come from r, s[0], s[1], s[2] and
             // doomed.
             r->addChild(s[0], 0);
             s[3]->removeChildren();
         },
         5},
        {"the chain's bottom deleted", [&] { delete doomed; }, 4},
        {"a grandchild moved up under the root", [&] { r->addChild(s[2]); }, 3},
        {"a branch moved under another", [&] { s[3]->addChild(s[0]); }, 4},
        {"the last child taken out by index", [&] { r->removeChildAt(-1); }, 4},
        {"all taken out", [&] { r->removeChildren(); }, 1},
    };
    for (const auto& step : steps) {
        // levelsOf leaves r detached and its subtree untouched, so the next step starts from what
        // this one made.
        step.change();
        EXPECT_EQ(levelsOf(r), step.levels) << step.what;
    }
}

// Adding a child checks the depth of the tree it joins: that costs the same
// whatever the child holds (a panel of thousands of rows moved between two
// holders), where the check walked the whole panel.
TEST(DisplayContainer, MovingAPanelCostsTheSameWhateverItHolds)
{
    auto threadSeconds = [] {
        timespec now{};
        // Counts the processor time of this thread only, so time spent waiting while other work
        // runs does not enter the measurement.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    constexpr int kRows = 1024;
    constexpr int kBatch = 32;
    constexpr int kRuns = 5;
    Tree tree;
    QXSprite* left = tree.make<QXSprite>();
    QXSprite* right = tree.make<QXSprite>();
    // Builds a panel whose rows each hold one child, so a panel of n rows has 2n objects below it,
    // and hangs it under left.
    auto panel = [&](int rows) {
        QXSprite* p = tree.make<QXSprite>();
        for (int i = 0; i < rows; ++i) {
            QXSprite* row = tree.make<QXSprite>();
            row->addChild(tree.make<QXSprite>());
            p->addChild(row);
        }
        left->addChild(p);
        return p;
    };
    QXSprite* small = panel(kRows);
    QXSprite* large = panel(4 * kRows);
    // Each form ends with the panel back under left, which lets the same call be repeated in a
    // batch and timed again in later runs.
    const struct {
        const char* what;
        std::function<void(QXSprite*)> call;
    } forms[] = {
        {"to another holder and back",
         [&](QXSprite* p) {
             // Adds without removing first, so the time includes the detaching from the old holder
             // that addChild does itself.
             right->addChild(p);
             left->addChild(p);
         }},
        {"to the front of its holder and back",
         [&](QXSprite* p) {
             // The removal is needed before the panel can change place, since adding a child to
             // the container that already holds it changes nothing.
             left->removeChild(p);
             left->addChild(p, 0);
             left->removeChild(p);
             left->addChild(p);
         }},
    };
    for (const auto& form : forms) {
        // Starts far above any real time so that the first run always replaces it; after that the
        // smallest time of the runs is kept, which drops runs slowed by something else.
        double atN = 1e30;
        double at4N = 1e30;
        for (int run = 0; run < kRuns; ++run) {
            // Measures both sizes in every run, writing through the pointer to the best time that
            // belongs to the panel.
            for (auto [p, best] : {std::pair<QXSprite*, double*>{small, &atN}, {large, &at4N}}) {
                const double started = threadSeconds();
                for (int i = 0; i < kBatch; ++i)
                    form.call(p);
                *best = std::min(*best, threadSeconds() - started);
            }
        }
        // A walk of the panel shows four times; a cost below a microsecond
        // a move is no walk of thousands of rows, whatever its ratio.
        const double perCall4N = at4N / kBatch;
        std::printf("%s: %.2f us at n rows, %.2f us at 4n\n", form.what, atN / kBatch * 1e6, perCall4N * 1e6);
        // Passes when four times the rows cost less than 2.5 times as much: 4 us against 9 us
        // passes, 4 us against 11 us fails. The second condition covers moves so quick that the
        // ratio is mostly noise.
        EXPECT_TRUE(at4N < 2.5 * atN || perCall4N < 1e-6)
            << form.what << ": " << atN / kBatch * 1e6 << " us a move at n rows, " << perCall4N * 1e6 << " us at 4n";
    }
    EXPECT_EQ(small->numChildren(), kRows);
    EXPECT_EQ(large->parent, left);
}

TEST(DisplayContainer, MovingAChildDetachesItWithoutDisposing)
{
    Tree tree;
    QXSprite* a = named(tree, "A");
    QXSprite* b = named(tree, "B");
    QXSprite* child = named(tree, "c");
    a->addChild(child);
    // The result is the position in the new parent, 0 in an empty container, and the old parent
    // gives the child up within the same call.
    EXPECT_EQ(b->addChild(child), 0);
    EXPECT_EQ(a->numChildren(), 0);
    EXPECT_EQ(child->parent, b);
    // A move must not queue the child for deletion, since it is still in use under its new parent.
    EXPECT_FALSE(QXDisposePool::instance()->contains(child));
}

TEST(DisplayContainer, RemovalAndLookups)
{
    Tree tree;
    QXSprite* parent = named(tree, "p");
    // Index -1 means the last child, and in an empty container there is none, so the answer is
    // null.
    EXPECT_EQ(parent->getChildAt(-1), nullptr);
    QXSprite* a = named(tree, "a");
    QXSprite* b = named(tree, "b");
    parent->addChild(a);
    parent->addChild(b);
    EXPECT_EQ(parent->getChildAt(-1), b);
    EXPECT_EQ(parent->getChildAt(2), nullptr);
    EXPECT_EQ(parent->getChild("b"), b);
    // A name has to match as a whole; a longer name that begins with an existing one finds
    // nothing.
    EXPECT_EQ(parent->getChild("bb"), nullptr);
    // Indices past the end or below -1 are ignored on removal, where a clamp to the nearest child
    // would take out the wrong one.
    parent->removeChildAt(5);
    parent->removeChildAt(-2);
    EXPECT_EQ(parent->numChildren(), 2);
    parent->removeChildAt(-1);
    EXPECT_EQ(names(*parent), (std::vector<std::string>{"a"}));
    EXPECT_EQ(b->parent, nullptr);
    // b has already left, so removing it again must not disturb the child that remains.
    parent->removeChild(b);
    EXPECT_EQ(parent->numChildren(), 1);
    a->removeFromParent();
    EXPECT_EQ(parent->numChildren(), 0);
    EXPECT_EQ(a->parent, nullptr);
}

// The child list reads as the vector it stands in for through inserts and
// removals anywhere, as it grows past the sizes where its blocks are laid
// out again and shrinks back below them.
TEST(ChildList, ReadsAsAVectorThroughGrowthAndShrinking)
{
    // Only 64 objects serve a list of thousands of entries, so the same pointer occurs many times.
    // The list is tested here purely as a sequence, without any rule that entries are unique.
    std::vector<std::unique_ptr<QXSprite>> objects;
    for (int i = 0; i < 64; ++i)
        objects.push_back(std::make_unique<QXSprite>());
    QXChildList list;
    std::vector<QXDisplayObject*> model;
    // A fixed seed gives the same operations in each run, so a failure can be repeated.
    unsigned state = 7;
    auto next = [&state](std::size_t bound) {
        state = state * 1103515245u + 12345u;
        // Drops the low bits before the remainder, because in a generator of this kind they repeat
        // after very few steps.
        return static_cast<std::size_t>((state >> 8) % bound);
    };
    // Compares size, conversion to a vector and iteration, three separate ways of reading the
    // list. An ASSERT in here leaves only the lambda, so the caller has to look at
    // HasFatalFailure.
    auto same = [&](const char* when) {
        ASSERT_EQ(list.size(), model.size()) << when;
        ASSERT_EQ(static_cast<std::vector<QXDisplayObject*>>(list), model) << when;
        std::size_t i = 0;
        for (QXDisplayObject* child : list)
            ASSERT_EQ(child, model[i++]) << when;
    };
    // Up past 2,048 (blocks from 8 slots to 512), then down to none.
    for (const auto& phase : {std::make_pair(5000, 3), std::make_pair(3000, 1)}) {
        for (int op = 0; op < phase.first; ++op) {
            QXDisplayObject* child = objects[next(objects.size())].get();
            // The first phase grows on three draws of four, a net gain of about 2,500 entries in
            // 5,000 operations; the second grows on one of four and loses about 1,500. An empty
            // model always grows, which keeps the bound for the erase position above zero.
            const bool grow = model.empty() || next(4) < static_cast<std::size_t>(phase.second);
            if (grow) {
                // The bound is one more than the size, so inserting at the very end is drawn as
                // well.
                const std::size_t at = next(model.size() + 1);
                list.insertAt(at, child);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), child);
                ASSERT_EQ(list[at], child);
            } else {
                const std::size_t at = next(model.size());
                list.eraseAt(at);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
            // The full comparison walks the whole list, so it runs only on every 97th operation.
            if (op % 97 == 0)
                same("during the phase");
            if (HasFatalFailure())
                return;
        }
        same("after the phase");
    }
    while (!model.empty()) {
        // Empties what the second phase left by erasing at the front each time, the position that
        // shifts all the others.
        list.erase(list.begin());
        model.erase(model.begin());
    }
    same("emptied");
    // The vector's own ways in: push_back, insert and erase by iterator,
    // back, search, a sort through a copy.
    for (int i = 0; i < 40; ++i)
        list.push_back(objects[static_cast<std::size_t>(i)].get());
    list.insert(list.begin() + 3, objects[50].get());
    // After the insert at 3, position 10 holds objects[9]. Erasing it leaves 40 entries and does
    // not move the one at 3, which the search below relies on.
    list.erase(list.begin() + 10);
    EXPECT_EQ(list.back(), objects[39].get());
    EXPECT_EQ(std::find(list.begin(), list.end(), objects[50].get()) - list.begin(), 3);
    // The conversion makes a separate vector, so reversing it leaves the list alone until assign
    // copies the new order in.
    std::vector<QXDisplayObject*> reversed = list;
    std::reverse(reversed.begin(), reversed.end());
    list.assign(reversed);
    EXPECT_EQ(static_cast<std::vector<QXDisplayObject*>>(list), reversed);
    EXPECT_EQ(list.front(), objects[39].get());
    list.clear();
    EXPECT_TRUE(list.empty());
}

// The lookups answer what a walk of the list would, whatever the list went
// through: inserts anywhere (one place again and again, past where the keys
// between two neighbours run out), moves between containers, removals,
// renames by setName and by assignment, sorts, deletions, emptying, and an
// edit of the list that bypasses the container (as an octree's split does).
TEST(DisplayContainer, LookupsFollowEveryChangeOfTheList)
{
    const char* const kNames[] = {"", "a", "b", "c", "d"};
    Tree tree;
    QXSprite* holders[] = {named(tree, "A"), named(tree, "B")};
    std::vector<QXSprite*> pool;
    // Made with plain new because one of the steps deletes a sprite and puts a new one into its
    // slot; the loop at the end of the test deletes whatever the pool holds then.
    for (int i = 0; i < 32; ++i)
        pool.push_back(new QXSprite());
    unsigned state = 12345;
    auto next = [&state](unsigned bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % bound;
    };
    QXRenderStateStack stack;
    // Works out each answer by a plain walk of the list and compares the lookup with it, for every
    // sprite and name on both holders. Sprites held elsewhere must give -1.
    auto check = [&](int step) {
        for (QXSprite* holder : holders) {
            const auto& list = holder->children;
            for (QXSprite* s : pool) {
                const auto at = std::find(list.begin(), list.end(), s);
                const int expected = at == list.end() ? -1 : static_cast<int>(at - list.begin());
                ASSERT_EQ(holder->findChildIndex(s), expected) << "step " << step;
            }
            for (const char* n : kNames) {
                // Several children can share a name, as 32 sprites draw from five names, and the
                // lookup must return the one nearest the front.
                QXDisplayObject* first = nullptr;
                for (QXDisplayObject* child : list)
                    if (child->name == n) {
                        first = child;
                        break;
                    }
                ASSERT_EQ(holder->getChild(n), first) << "step " << step << " name '" << n << "'";
            }
        }
    };
    for (int step = 0; step < 1000; ++step) {
        QXSprite* holder = holders[next(2)];
        QXSprite* s = pool[next(static_cast<unsigned>(pool.size()))];
        const int n = holder->numChildren();
        switch (next(12)) {
        case 0:
        case 1:
        case 2:
            // Draws from -1 up to n, so appending and each valid position can come up. If s sits
            // in the other holder this is a move, and if it is in this one nothing changes.
            holder->addChild(s, static_cast<int>(next(static_cast<unsigned>(n + 2))) - 1);
            break;
        case 3:
            holder->removeChild(s);
            break;
        case 4:
            // Draws from -1 up to n - 1; with no children the bound is 1 and the index is -1,
            // which does nothing on an empty container.
            holder->removeChildAt(static_cast<int>(next(static_cast<unsigned>(n + 1))) - 1);
            break;
        case 5:
            s->setName(kNames[next(5)]);
            break;
        case 6:
            // Writes the name field without setName, so the container gets no call that tells it
            // of the change, yet the lookup must still follow.
            s->name = pool[next(static_cast<unsigned>(pool.size()))]->name;
            break;
        case 7:
            s->setZOrder(static_cast<int>(next(3)));
            // A new z order takes effect on the list only when the holder renders, so the render
            // is what moves the children here.
            holder->render(&stack);
            break;
        case 8:
            // Deleted in place: it leaves its list, and a fresh one takes
            // its place in the pool.
            for (QXSprite*& entry : pool)
                if (entry == s)
                    entry = new QXSprite();
            // Done after the pool slot has been refilled, since the loop above finds the slot by
            // comparing with this pointer. Deleting the sprite must also take it out of its
            // holder's list.
            delete s;
            break;
        case 9:
            // Forty at one place: the keys there are spread again.
            if (n >= 2)
                for (int k = 0; k < 40; ++k)
                    holder->addChild(pool[next(static_cast<unsigned>(pool.size()))], n / 2);
            break;
        case 10:
            if (next(8) == 0)
                holder->removeChildren();
            break;
        case 11:
            // Parents are cleared before the list, because afterwards the children could no longer
            // be reached through it. Only sprites without a parent are put back, so none ends up
            // in two lists or twice in one.
            if (next(4) == 0) {
                // The list rebuilt by hand, children re-parented directly.
                for (QXDisplayObject* child : holder->children)
                    child->parent = nullptr;
                holder->children.clear();
                for (int k = 0; k < 12; ++k) {
                    QXSprite* loose = pool[next(static_cast<unsigned>(pool.size()))];
                    if (loose->parent)
                        continue;
                    holder->children.push_back(loose);
                    loose->parent = holder;
                }
            }
            break;
        }
        // Checks after every step, so a failure names the operation that caused it.
        check(step);
        if (HasFatalFailure())
            break;
    }
    // Reached after a failure too, because the loop above is left with break and not return. The
    // holders still exist here, so the sprites can leave them as they are deleted.
    for (QXSprite* s : pool)
        delete s;
}

// A run of inserts at one place (a game building a panel before its last
// row, a list filled in the middle) uses up the gap between two keys every
// few dozen inserts: the keys around the place are spread again, not those
// of every child, and the index of names is kept, so each insert and the
// lookup by name after it cost the same however many children there are.
TEST(DisplayContainer, ARunOfInsertsAtOnePlaceCostsTheSameAtNAnd4NChildren)
{
    constexpr int kRun = 256;
    // Members are destroyed in reverse order, so the children go while the sprite that lists them
    // is still alive.
    struct Holder {
        QXSprite sprite;
        std::vector<std::unique_ptr<QXSprite>> children, fresh;
    };
    auto build = [](Holder& h, int n) {
        for (int i = 0; i < n; ++i) {
            h.children.push_back(std::make_unique<QXSprite>());
            h.children.back()->name = "c" + std::to_string(i);
            h.sprite.addChild(h.children.back().get(), -1);
        }
        // The fresh sprites are created ahead of the measurement and stay unattached, so the timed
        // part contains no allocation of sprites.
        for (int i = 0; i < kRun; ++i)
            h.fresh.push_back(std::make_unique<QXSprite>());
        ASSERT_EQ(h.sprite.getChild("c1"), h.children[1].get());
    };
    // Each form pairs the timed run with a second function that undoes it. Both refer to the
    // holder, which must therefore outlive the returned forms.
    auto formsOf = [](Holder& h) {
        std::vector<costatscale::Form> forms;
        const struct {
            const char* name;
            bool middle;
        } places[] = {{"before the last child", false}, {"in the middle", true}};
        for (const auto& place : places) {
            // Copied into a local so that the lambda can keep it by value; the table of places is
            // gone once formsOf returns.
            const bool middle = place.middle;
            forms.push_back({std::string("a run of inserts ") + place.name,
                             [&h, middle] {
                                 // The position is fixed once for the run: with 4,096 children it
                                 // is 2,048 for the middle and 4,095 for the place before the last
                                 // child.
                                 const int at = middle ? h.sprite.numChildren() / 2 : h.sprite.numChildren() - 1;
                                 for (int k = 0; k < kRun; ++k) {
                                     ASSERT_EQ(h.sprite.addChild(h.fresh[k].get(), at), at);
                                     ASSERT_EQ(h.sprite.getChild("c1"), h.children[1].get());
                                 }
                                 // Every later insert at the same place pushes the first one up by
                                 // one, so after 256 inserts it stands 255 places further on.
                                 ASSERT_EQ(h.sprite.findChildIndex(h.fresh[0].get()), at + kRun - 1);
                             },
                             [&h] {
                                 // Brings the holder back to its original n children, so each
                                 // repetition starts from the same size.
                                 for (auto& child : h.fresh)
                                     h.sprite.removeChild(child.get());
                             }});
        }
        return forms;
    };
    Holder small, large;
    build(small, 4096);
    build(large, 4 * 4096);
    costatscale::expectFlat(formsOf(small), formsOf(large));
    // Empties both holders before any of their children are destroyed.
    for (Holder* h : {&small, &large})
        h->sprite.removeChildren();
}

TEST(DisplayContainer, RemovalWithDisposeQueuesTheChild)
{
    Tree tree;
    QXSprite* parent = named(tree, "p");
    // Not made by the Tree, because deleteCurrent frees it through the pool; the pointer must not
    // be used after that call.
    auto* child = new QXSprite();
    parent->addChild(child);
    parent->removeChild(child, true);
    EXPECT_TRUE(QXDisposePool::instance()->contains(child));
    QXDisposePool::instance()->deleteCurrent();
    EXPECT_EQ(parent->numChildren(), 0);
}

TEST(DisplayContainer, DeletedChildLeavesNoDanglingEntry)
{
    std::vector<std::string> log;
    Tree tree;
    // The parent gets no log, so the journal holds only what its children report.
    auto* parent = tree.make<RecordingObject>("p", nullptr);
    auto* doomed = new RecordingObject("doomed", &log);
    parent->addChild(doomed);
    parent->addChild(tree.make<RecordingObject>("kept", &log));
    // Deletes a child that is still listed. The render below would call into freed memory if the
    // entry stayed in the parent's list.
    delete doomed;
    QXRenderStateStack stack;
    parent->render(&stack);
    EXPECT_EQ(log, (std::vector<std::string>{"prepare kept", "render kept"}));
}

TEST(DisplayContainer, DisposingAContainerDeletesItsSubtreeInOnePass)
{
    auto* root = new QXSprite();
    auto* mid = new QXSprite();
    auto* leaf = new QXSprite();
    root->addChild(mid);
    mid->addChild(leaf);
    // Read after the three sprites exist, so the drop by 3 at the end counts exactly these.
    int before = QXSprite::sType.liveCount;
    // Disposal only queues: the whole subtree is in the pool afterwards, and nothing is freed
    // before deleteCurrent.
    root->dispose();
    EXPECT_EQ(QXDisposePool::instance()->size(), 3);
    QXDisposePool::instance()->deleteCurrent();
    EXPECT_EQ(QXSprite::sType.liveCount, before - 3);
}

TEST(DisplayContainer, DisposingAParentEmptiesAFixedLayerButNeverFreesIt)
{
    // These layers come from static accessors and live on after the test, so each must lose its
    // child without being queued itself.
    for (QXLayer* layer : {QXLayer::mapLayer(), QXLayer::effectLayer(), QXLayer::uiLayer(), QXLayer::shapeLayer()}) {
        auto* root = new QXSprite();
        auto* child = new QXSprite();
        root->addChild(layer);
        layer->addChild(child);
        root->dispose();
        EXPECT_FALSE(QXDisposePool::instance()->contains(layer));
        EXPECT_TRUE(QXDisposePool::instance()->contains(child));
        QXDisposePool::instance()->drain();
        EXPECT_EQ(layer->numChildren(), 0);
        // Leaves the layer without a parent for whoever uses it next.
        layer->removeFromParent();
    }
}

TEST(DisplayContainer, ZOrderSortsOnTheNextRenderAndKeepsEqualKeysInOrder)
{
    std::vector<std::string> log;
    Tree tree;
    auto* parent = tree.make<RecordingObject>("p", nullptr);
    auto* three = tree.make<RecordingObject>("3", &log);
    auto* one = tree.make<RecordingObject>("1", &log);
    auto* two = tree.make<RecordingObject>("2", &log);
    // The z orders are set before the sprites have a parent, so it is addChild that has to notice
    // the list is out of order.
    three->setZOrder(3);
    one->setZOrder(1);
    two->setZOrder(2);
    parent->addChild(three);
    parent->addChild(one);
    parent->addChild(two);
    EXPECT_TRUE(parent->childrenNeedSort);
    QXRenderStateStack stack;
    parent->render(&stack);
    EXPECT_EQ(log,
              (std::vector<std::string>{"prepare 1", "render 1", "prepare 2", "render 2", "prepare 3", "render 3"}));
    // Moves 2 behind 3, as 5 is greater than 3; the next render must sort again and draw 1, 3, 2.
    two->setZOrder(5);
    log.clear();
    parent->render(&stack);
    EXPECT_EQ(log,
              (std::vector<std::string>{"prepare 1", "render 1", "prepare 3", "render 3", "prepare 2", "render 2"}));

    // Equal keys keep insertion order through any number of sorts.
    Tree many;
    auto* box = many.make<QXSprite>();
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        auto* s = named(many, std::to_string(i).c_str());
        // Even numbers get 0 and odd numbers get 1, which makes two groups of twenty equal keys
        // interleaved in the list.
        s->setZOrder(i % 2 ? 1 : 0);
        box->addChild(s);
    }
    for (int pass = 0; pass < 3; ++pass) {
        // Raises the last child to 7, 8 and then 9, so each pass asks for another sort. That child
        // is 39 each time, which is why it stands apart at the end of the expected order: 0, 2 up
        // to 38, then 1, 3 up to 37, then 39.
        box->children.back()->setZOrder(pass + 7);
        box->render(&stack);
    }
    for (int i = 0; i < 40; i += 2)
        expected.push_back(std::to_string(i));
    for (int i = 1; i < 39; i += 2)
        expected.push_back(std::to_string(i));
    expected.push_back("39");
    EXPECT_EQ(names(*box), expected);
}

TEST(DisplayContainer, InvisibleSubtreeIsNeitherPreparedNorDrawn)
{
    std::vector<std::string> log;
    Tree tree;
    auto* root = tree.make<RecordingObject>("root", nullptr);
    auto* hidden = tree.make<RecordingObject>("hidden", &log);
    auto* below = tree.make<RecordingObject>("below", &log);
    auto* shown = tree.make<RecordingObject>("shown", &log);
    root->addChild(hidden);
    hidden->addChild(below);
    root->addChild(shown);
    // Only the parent is hidden; below is still visible by its own flag and must be left out
    // because the walk does not enter hidden.
    hidden->setVisible(false);
    QXRenderStateStack stack;
    root->render(&stack);
    EXPECT_EQ(log, (std::vector<std::string>{"prepare shown", "render shown"}));
}

TEST(DisplayContainer, ChildRemovedDuringTheWalkStopsAtTheEnd)
{
    // Takes out all children, itself included, from within its own render. The objects stay alive
    // because the Tree owns them and the call asks for no disposal.
    struct Remover : QXSprite {
        void render(QXRenderStateStack* stack) override { parent->removeChildren(false); }
    };
    Tree tree;
    auto* root = tree.make<QXSprite>();
    root->addChild(tree.make<Remover>());
    root->addChild(tree.make<QXSprite>());
    root->addChild(tree.make<QXSprite>());
    QXRenderStateStack stack;
    // The walk must cope with a list that becomes empty after its first child instead of going on
    // to the two that were there.
    root->render(&stack);
    EXPECT_EQ(root->numChildren(), 0);
}

// Children whose layout moves them about in the list (a widget sending
// itself to the back or the front on RESIZE, leaving and coming back, taking
// a sibling out): the walk ends, prepares and draws each child at most once,
// and draws every child that is still there. Each mover acts on its first
// kMoves layouts only, so a walk that never ended shows as a long journal.
TEST(DisplayContainer, ChildrenMovedDuringTheWalkAreEachDrawnOnce)
{
    struct Mover : RecordingObject {
        using RecordingObject::RecordingObject;
        std::function<void(Mover&)> move;
        int moves = 0;
        void prepareRender() override
        {
            // Runs first so that the journal has the prepare entry before the child moves, even
            // when the move takes it out for good.
            RecordingObject::prepareRender();
            constexpr int kMoves = 50;
            if (move && moves++ < kMoves)
                move(*this);
        }
    };
    struct Case {
        const char* what;
        std::string movers;  // the children that act, by name
        std::function<void(Mover&, QXSprite& elsewhere)> move;
        std::vector<std::string> expected;
        std::vector<std::string> order;  // the list after the walk
    };
    auto toIndex = [](int index) {
        return [index](Mover& m, QXSprite&) {
            // The parent is saved before leaving, since the removal clears the pointer that the
            // second call needs.
            QXDisplayContainer* p = m.parent;
            m.removeFromParent();
            p->addChild(&m, index);
        };
    };
    const std::vector<std::string> all = {"prepare a", "render a", "prepare b", "render b", "prepare c", "render c"};
    // In the first case a goes to index 0 and stays there, b then moves before it, and c before
    // both, which ends as c, b, a. A child that leaves during its own prepare has no render entry,
    // and one taken out by an earlier sibling is not prepared either.
    const Case cases[] = {
        {"each sends itself to the back", "abc", toIndex(0), all, {"c", "b", "a"}},
        {"the first brings itself to the front", "a", toIndex(-1), all, {"b", "c", "a"}},
        {"each brings itself to the front", "abc", toIndex(-1), all, {"a", "b", "c"}},
        {"the middle one leaves for good",
         "b",
         [](Mover& m, QXSprite&) { m.removeFromParent(); },
         {"prepare a", "render a", "prepare b", "prepare c", "render c"},
         {"a", "c"}},
        {"the middle one leaves and comes back",
         "b",
         [](Mover& m, QXSprite& elsewhere) {
             // Passes through another container and returns to index 1, so the walk meets a child
             // whose parent changed twice but which is back in time to be drawn.
             QXDisplayContainer* p = m.parent;
             elsewhere.addChild(&m);
             p->addChild(&m, 1);
         },
         all,
         {"a", "b", "c"}},
        {"the first takes out the one after it",
         "a",
         [](Mover& m, QXSprite&) { m.parent->removeChildAt(1); },
         {"prepare a", "render a", "prepare c", "render c"},
         {"a", "c"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        Tree tree;
        auto* parent = tree.make<QXSprite>();
        auto* elsewhere = tree.make<QXSprite>();
        for (const char* n : {"a", "b", "c"}) {
            auto* child = tree.make<Mover>(n, &log);
            // Only the children named in movers get an action. The case is captured by reference,
            // which holds because it outlives the tree built for it.
            if (c.movers.find(n) != std::string::npos)
                child->move = [&c, elsewhere](Mover& m) { c.move(m, *elsewhere); };
            parent->addChild(child);
        }
        QXRenderStateStack stack;
        parent->render(&stack);
        EXPECT_EQ(log, c.expected) << c.what;
        EXPECT_EQ(names(*parent), c.order) << c.what;
    }
}

// A child whose dispose takes it out of its parent (as terrain shapes leave
// their layer) used to make the parent's dispose skip the child after it.
TEST(DisplayContainer, DisposeReachesEveryChildWhenOneLeavesOnItsDispose)
{
    struct Leaver : QXSprite {
        void dispose() override
        {
            // Leaves the parent without asking for disposal, then queues itself through the base
            // class. The parent's list therefore shrinks while the parent is going through it.
            removeFromParent(false);
            QXSprite::dispose();
        }
    };
    auto* root = new QXSprite();
    // Each Leaver is followed by a plain sprite, the child that a walk by index would step over
    // once the list closes up.
    std::vector<QXDisplayObject*> kids = {new Leaver(), new QXSprite(), new Leaver(), new QXSprite()};
    for (QXDisplayObject* kid : kids)
        root->addChild(kid);
    root->dispose();
    for (QXDisplayObject* kid : kids)
        EXPECT_TRUE(QXDisposePool::instance()->contains(kid));
    EXPECT_TRUE(QXDisposePool::instance()->contains(root));
    // Frees root and the children, so the pointers in kids are dead from here on.
    QXDisposePool::instance()->deleteCurrent();
}

TEST(DisplayObject, TransformSetters)
{
    QXSprite s;
    // A scale of zero is refused: the value stays at its default of 1 and nothing is marked as
    // changed.
    s.setScaleX(0.0f);
    EXPECT_EQ(s.scaleX, 1.0f);
    EXPECT_FALSE(s.transformDirty);
    // Setting a value that is already there must not mark the transform dirty, which would cause a
    // needless rebuild of the matrix.
    s.setScaleX(1.0f);
    s.setPositionX(0.0f);
    s.setRotationZ(0.0f);
    EXPECT_FALSE(s.transformDirty);
    s.setScaleY(3.0f);
    EXPECT_TRUE(s.transformDirty);
    // Fetching the matrix brings it up to date, which clears transformDirty and leaves
    // transformChanged set.
    s.getTransformMatrix();
    EXPECT_FALSE(s.transformDirty);
    EXPECT_TRUE(s.transformChanged);
}

TEST(DisplayObject, TweenPropertiesGoThroughTheSetters)
{
    QXSprite s;
    QXTweenProp::Prop prop;
    for (const char* n : {"x", "y", "scaleX", "scaleY", "rotationZ", "alpha"}) {
        prop.name = n;
        EXPECT_TRUE(s.hasTweenProp(&prop)) << n;
        // 0.5 differs from the default of each of these properties and can be stored exactly as a
        // float, so reading it back can be compared for equality.
        s.setTweenProp(&prop, 0.5f);
        EXPECT_EQ(s.getTweenProp(&prop), 0.5f) << n;
    }
    prop.name = "scaleX";
    // The refusal of a zero scale holds through the tween path as well, so the 0.5 set in the loop
    // remains.
    s.setTweenProp(&prop, 0.0f);
    EXPECT_EQ(s.scaleX, 0.5f);
    // A name outside the tweened set is reported as absent, and reading it gives 0 without an
    // error.
    prop.name = "width";
    EXPECT_FALSE(s.hasTweenProp(&prop));
    EXPECT_EQ(s.getTweenProp(&prop), 0.0f);
}

TEST(DisplayObject, SetZOrderMarksTheParentOnlyOnChange)
{
    Tree tree;
    QXSprite* parent = named(tree, "p");
    QXSprite* child = named(tree, "c");
    parent->addChild(child);
    // Adding a child with the default z order to an empty container leaves the list in order, so
    // no sort is asked for.
    EXPECT_FALSE(parent->childrenNeedSort);
    child->setZOrder(0);
    EXPECT_FALSE(parent->childrenNeedSort);
    // A real change of z order marks the parent even with a single child; the flag records the
    // change, not whether the order is wrong.
    child->setZOrder(-4);
    EXPECT_TRUE(parent->childrenNeedSort);
}
