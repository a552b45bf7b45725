#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "core/QXDisposePool.h"
#include "core/QXLifetime.h"
#include "core/QXObjectVector.h"
#include "core/QXRay.h"
#include "core/QXTypeVector.h"
#include "core/QXVector4.h"
#include "core/QXWeakRef.h"
#include "display/QXRenderStateStack.h"
#include "display/QXSprite.h"
#include "model/QXObj3D.h"
#include "render/QXCamera.h"
#include "render/QXFrustum.h"
#include "render/QXPlane.h"
#include "render/QXRenderContext.h"
#include "tests/support/TestModules.h"
#include "world/QXOctree.h"
#include "world/QXRayPicker.h"
#include "world/QXSceneTree.h"
#include "world/WorldModule.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the heap in use (its malloc replaces glibc's).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program holds on its heap now.
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A unit box at a position that counts its renders.
class Probe : public QXObj3D {
public:
    explicit Probe(float x, float y, float z)
    {
        axisBox.setValue(QXVector3(x - 0.5f, y - 0.5f, z - 0.5f), QXVector3(x + 0.5f, y + 0.5f, z + 0.5f));
        boundBoxStale = true;
    }
    void render(QXRenderStateStack* stack) override { ++renders; }
    int renders = 0;
};

class OctreeTest : public ::testing::Test {
protected:
    OctreeTest()
    {
        registerWorldModule(testModules());
        saved = QXRenderContext::sCamera;
        // Looking down -y from y = -50 along the x = 0..100 strip: objects at
        // y > 0 within the field of view are visible.
        QXCamera& camera = QXRenderContext::sCamera;
        camera.lookAt(25, -50, 0, 25, 0, 0);
        camera.perspective(60.0f, 100.0f, 100.0f, 1.0f, 1000.0f);
        camera.buildFrustum();
    }
    ~OctreeTest() override { QXRenderContext::sCamera = saved; }

    std::vector<std::unique_ptr<Probe>> probes;
    Probe* probe(float x, float y, float z)
    {
        probes.push_back(std::make_unique<Probe>(x, y, z));
        return probes.back().get();
    }
    QXCamera saved;
};

TEST_F(OctreeTest, NineChildrenSplitIntoNodes)
{
    QXOctree tree;
    tree.setCenter(QXVector3(50, 50, 0));
    tree.setChildOffset(QXVector3(25, 25, 25));
    for (int i = 0; i < 8; ++i)
        tree.addChild(probe(10.0f + i * 10.0f, 10, 0));
    EXPECT_FALSE(tree.isSplit());
    EXPECT_EQ(tree.numChildren(), 8);
    tree.addChild(probe(90, 90, 0));
    EXPECT_TRUE(tree.isSplit());
    int objects = 0;
    for (QXDisplayObject* child : tree.children) {
        auto* node = dynamic_cast<QXOctree*>(child);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->parent, &tree);
        objects += node->numChildren();
        for (QXDisplayObject* each : node->children) {
            // Filed into the cell whose corner is nearest its centre.
            const QXBoundBox& b = static_cast<Probe*>(each)->getBoundBox();
            QXVector3 m((b.v1.x + b.v8.x) / 2, (b.v1.y + b.v8.y) / 2, (b.v1.z + b.v8.z) / 2);
            EXPECT_EQ(QXOctree::nearestCell(tree.getCenter(), tree.getChildOffset(), m), node->getOctant());
            EXPECT_EQ(each->parent, node);
        }
    }
    EXPECT_EQ(objects, 9);
    // The (90, 90) probe sits alone in cell 4 (+x, +y, -z).
    bool found = false;
    for (QXDisplayObject* child : tree.children) {
        auto* node = static_cast<QXOctree*>(child);
        if (node->getOctant() == 4) {
            found = true;
            EXPECT_EQ(node->numChildren(), 1);
            EXPECT_FLOAT_EQ(node->getCenter().x, 75.0f);
            EXPECT_FLOAT_EQ(node->getChildOffset().x, 12.5f);
        }
    }
    EXPECT_TRUE(found);
}

// A split files every child one level further down. A child whose own
// subtree already reaches the display tree's bound is refused there: it is
// then out of the tree altogether, with no link back to a node that no
// longer counts it (deleting it after the tree read the freed tree).
TEST_F(OctreeTest, AChildTooDeepForTheSplitLeavesTheTreeWhole)
{
    Probe* deep = probe(10, 10, 0);
    std::vector<std::unique_ptr<QXSprite>> chain;
    QXDisplayContainer* bottom = deep;
    // The tree, the probe and the chain: exactly the most levels a tree has.
    for (int level = 3; level <= QXDisplayContainer::kMostLevels; ++level) {
        chain.push_back(std::make_unique<QXSprite>());
        ASSERT_EQ(bottom->addChild(chain.back().get()), 0);
        bottom = chain.back().get();
    }
    {
        QXOctree tree;
        tree.setCenter(QXVector3(50, 50, 0));
        tree.setChildOffset(QXVector3(25, 25, 25));
        ASSERT_EQ(tree.addChild(deep), 0);
        for (int i = 1; i < 9; ++i)
            tree.addChild(probe(10.0f + i * 9.0f, 10, 0));
        ASSERT_TRUE(tree.isSplit());
        EXPECT_EQ(deep->parent, nullptr);
        int objects = 0;
        for (QXDisplayObject* child : tree.children)
            objects += static_cast<QXOctree*>(child)->numChildren();
        EXPECT_EQ(objects, 8) << "every child but the deep one";
        EXPECT_EQ(tree.addChild(deep), -1) << "refused once split too";
    }
    EXPECT_EQ(deep->numChildren(), 1);
}

// A split octree's nodes belong to it: disposing the tree queues the tree
// for deletion, never its nodes as well (the tree's destructor frees them;
// queued too, they were freed twice).
TEST_F(OctreeTest, DisposingASplitTreeQueuesTheTreeAloneAndFreesEachNodeOnce)
{
    auto* tree = new QXOctree;
    tree->setCenter(QXVector3(50, 50, 0));
    tree->setChildOffset(QXVector3(25, 25, 25));
    for (int i = 0; i < 9; ++i) {
        Probe* each = probe(10.0f + i * 10.0f, 10.0f + (i % 2) * 80.0f, 0);
        each->autoDispose = false;  // the fixture's
        tree->addChild(each);
    }
    ASSERT_TRUE(tree->isSplit());
    std::vector<QXObject*> nodes(tree->children.begin(), tree->children.end());
    ASSERT_FALSE(nodes.empty());
    QXDisposePool* pool = QXDisposePool::instance();
    tree->dispose();
    EXPECT_TRUE(pool->contains(tree));
    for (QXObject* node : nodes)
        EXPECT_FALSE(pool->contains(node));
    pool->deleteCurrent();
    EXPECT_FALSE(pool->contains(tree));
}

// A node a script finds among the tree's children and deletes, disposes or
// moves elsewhere leaves the tree: the tree never frees it a second time.
TEST_F(OctreeTest, ANodeDeletedOrTakenOutIsNoLongerTheTreesToFree)
{
    enum class Way {
        kDeleted,
        kRemovedAndDisposed,
        kMovedElsewhere,
        kLetGoInsideAScriptCall,
        kLetGoOutOfAnEmptiedTree
    };
    for (Way way : {Way::kDeleted, Way::kRemovedAndDisposed, Way::kMovedElsewhere, Way::kLetGoInsideAScriptCall,
                    Way::kLetGoOutOfAnEmptiedTree}) {
        SCOPED_TRACE(static_cast<int>(way));
        auto tree = std::make_unique<QXOctree>();
        tree->setCenter(QXVector3(50, 50, 0));
        tree->setChildOffset(QXVector3(25, 25, 25));
        for (int i = 0; i < 9; ++i) {
            Probe* each = probe(10.0f + i * 10.0f, 10.0f + (i % 3) * 40.0f, 0);
            each->autoDispose = false;  // the fixture's
            tree->addChild(each);
        }
        ASSERT_TRUE(tree->isSplit());
        const int nodes = tree->numChildren();
        auto* node = dynamic_cast<QXOctree*>(tree->getChildAt(0));
        ASSERT_NE(node, nullptr);
        QXWeakRef<QXOctree> watch(node);
        QXSprite elsewhere;
        switch (way) {
        case Way::kDeleted:
            delete node;
            break;
        case Way::kRemovedAndDisposed:
            tree->removeChild(node, true);
            QXDisposePool::instance()->deleteCurrent();
            EXPECT_FALSE(watch) << "the dispose pool freed it";
            break;
        case Way::kMovedElsewhere:
            elsewhere.addChild(node);
            EXPECT_EQ(node->getParent(), &elsewhere);
            break;
        case Way::kLetGoInsideAScriptCall: {
            // Dead at once, freed at the flush: the tree must not free it
            // meanwhile, nor again after.
            QXLifetime::CallScope inside;
            ASSERT_TRUE(QXLifetime::letGo(node));
            EXPECT_GE(QXLifetime::pending(), 1) << "waits for the flush";
            break;
        }
        case Way::kLetGoOutOfAnEmptiedTree:
            // An emptied tree frees its nodes itself: nothing left to let go.
            tree->removeChildren(false);
            EXPECT_FALSE(watch);
            break;
        }
        if (way == Way::kLetGoOutOfAnEmptiedTree)
            EXPECT_EQ(tree->numChildren(), 0);
        else
            EXPECT_EQ(tree->numChildren(), nodes - 1);
        QXLifetime::flush();
        if (way == Way::kLetGoInsideAScriptCall || way == Way::kLetGoOutOfAnEmptiedTree) {
            EXPECT_FALSE(watch);
        }
        tree.reset();
        if (way == Way::kMovedElsewhere) {
            ASSERT_TRUE(watch) << "the tree went without its former node";
            elsewhere.removeChild(node);
            delete node;
        }
    }
}

// A game clears a region and fills it again: the emptied tree lets go of
// the nodes it made (at once, or at the flush inside a script call for the
// nodes made before it), is a plain container again, and the refill splits
// it anew; nothing piles up, even in one long script call.
TEST_F(OctreeTest, EmptyingASplitTreeFreesItsNodes)
{
    enum class Call { kNone, kClearInside, kAllInside };
    struct Case {
        bool dispose;
        Call call;
    };
    const Case cases[] = {
        {false, Call::kNone}, {true, Call::kNone}, {false, Call::kClearInside}, {false, Call::kAllInside}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dispose) + " " + std::to_string(static_cast<int>(c.call)));
        QXOctree tree;
        tree.setCenter(QXVector3(50, 50, 0));
        tree.setChildOffset(QXVector3(25, 25, 25));
        std::vector<Probe*> fill;
        for (int i = 0; i < 9; ++i) {
            fill.push_back(probe(10.0f + i * 10.0f, 10.0f + (i % 3) * 40.0f, 0));
            fill.back()->autoDispose = false;  // the fixture's
        }
        std::unique_ptr<QXLifetime::CallScope> outer;
        if (c.call == Call::kAllInside)
            outer = std::make_unique<QXLifetime::CallScope>();
        for (int round = 0; round < 3; ++round) {
            for (Probe* each : fill)
                ASSERT_GE(tree.addChild(each), 0);
            ASSERT_TRUE(tree.isSplit());
            std::vector<QXWeakRef<QXDisplayObject>> nodes(tree.children.begin(), tree.children.end());
            {
                std::unique_ptr<QXLifetime::CallScope> inside;
                if (c.call == Call::kClearInside)
                    inside = std::make_unique<QXLifetime::CallScope>();
                tree.removeChildren(c.dispose);
                EXPECT_FALSE(tree.isSplit());
                EXPECT_EQ(tree.numChildren(), 0);
                for (Probe* each : fill)
                    ASSERT_EQ(each->parent, nullptr) << "free to go back in at once";
            }
            if (c.call == Call::kAllInside)
                EXPECT_EQ(QXLifetime::pending(), 0) << "round " << round << ": nodes wait for a flush";
            else
                QXLifetime::flush();
            for (const QXWeakRef<QXDisplayObject>& node : nodes)
                EXPECT_FALSE(node) << "round " << round << ": the tree kept a node";
        }
        outer.reset();
        // A plain container again: eight children stay flat.
        for (int i = 0; i < 8; ++i)
            tree.addChild(fill[static_cast<std::size_t>(i)]);
        EXPECT_FALSE(tree.isSplit());
        EXPECT_EQ(tree.numChildren(), 8);
        tree.removeChildren(false);
    }
}

TEST_F(OctreeTest, CulledNodesDrawNothing)
{
    QXOctree tree;
    tree.setCenter(QXVector3(500, 500, 0));
    tree.setChildOffset(QXVector3(250, 250, 250));
    // Five in front of the camera, five far off to the side.
    for (int i = 0; i < 5; ++i)
        tree.addChild(probe(20.0f + i, 20, 0));
    for (int i = 0; i < 5; ++i)
        tree.addChild(probe(900.0f + i, 900, 0));
    ASSERT_TRUE(tree.isSplit());
    QXRenderStateStack stack;
    tree.render(&stack);
    int drawn = 0;
    for (auto& p : probes)
        drawn += p->renders;
    EXPECT_EQ(drawn, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(probes[static_cast<std::size_t>(i)]->renders, 1);
}

TEST_F(OctreeTest, FlatContainerAndRefusedChildren)
{
    QXOctree tree;
    QXSprite flat;
    EXPECT_EQ(tree.addChild(&flat), -1);
    EXPECT_EQ(tree.numChildren(), 0);
    QXRenderStateStack stack;
    tree.render(&stack);  // empty box: nothing, and no crash
    tree.setCenter(QXVector3(50, 50, 0));
    tree.setChildOffset(QXVector3(25, 25, 25));
    for (int i = 0; i < 8; ++i)
        tree.addChild(probe(20, 20, 0));
    tree.render(&stack);
    for (auto& p : probes)
        EXPECT_EQ(p->renders, 1);
    // Behind the camera: nothing at all.
    QXOctree behind;
    behind.addChild(probe(25, -200, 0));
    behind.render(&stack);
    EXPECT_EQ(probes.back()->renders, 0);
}

TEST_F(OctreeTest, CoincidentChildrenStopSplittingAtTheFloor)
{
    // An unsized root and objects at one point would split for ever.
    QXOctree unsized;
    for (int i = 0; i < 20; ++i)
        unsized.addChild(probe(5, 5, 5));
    EXPECT_FALSE(unsized.isSplit());
    EXPECT_EQ(unsized.numChildren(), 20);

    QXOctree sized;
    sized.setCenter(QXVector3(0, 0, 0));
    sized.setChildOffset(QXVector3(1, 1, 1));
    for (int i = 0; i < 40; ++i)
        sized.addChild(probe(0.3f, 0.3f, 0.3f));
    EXPECT_TRUE(sized.isSplit());
    // Follow the chain down: it ends in a plain leaf holding every object.
    QXOctree* node = &sized;
    int depth = 0;
    while (node->isSplit()) {
        ASSERT_EQ(node->numChildren(), 1);
        node = static_cast<QXOctree*>(node->children[0]);
        ++depth;
    }
    EXPECT_EQ(node->numChildren(), 40);
    EXPECT_LT(node->getChildOffset().length(), QXOctree::kMinOffset);
    EXPECT_LT(depth, 16);
}

TEST_F(OctreeTest, RayAgainstTheOctreeBox)
{
    QXOctree tree;
    tree.addChild(probe(10, 10, 0));
    QXRay ray;
    ray.orig.setVal(10, 10, 50);
    ray.dir.setVal(0, 0, -1);
    QXVector4 hit;
    EXPECT_TRUE(tree.intersectRay(ray, hit));
    tree.setTouchable(false);
    EXPECT_FALSE(tree.intersectRay(ray, hit));
    tree.setTouchable(true);
    ray.orig.setVal(100, 100, 50);
    EXPECT_FALSE(tree.intersectRay(ray, hit));
}

TEST_F(OctreeTest, RayPickingThroughTheTree)
{
    QXDisplayContainer root;
    QXDisplayContainer hidden;
    QXOctree tree;
    Probe* low = probe(10, 10, 0);
    Probe* high = probe(10, 10, 5);
    Probe* inHidden = probe(10, 10, 10);
    Probe* elsewhere = probe(50, 50, 0);
    tree.addChild(low);
    tree.addChild(elsewhere);
    root.addChild(&tree);
    root.addChild(high);
    hidden.addChild(inHidden);
    root.addChild(&hidden);
    hidden.setVisible(false);
    QXRay ray;
    ray.orig.setVal(10, 10, 100);
    ray.dir.setVal(0, 0, -1);
    QXVector4 hit;
    // The topmost drawn first; the invisible container hides its subtree.
    EXPECT_EQ(QXRayPicker::intersectRay(&root, &ray, &hit, nullptr, nullptr, nullptr), high);
    QXObjectVector all;
    EXPECT_EQ(QXRayPicker::intersectRay(&root, &ray, &hit, nullptr, nullptr, &all), nullptr);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.get(0), high);
    EXPECT_EQ(all.get(1), low);
    // Excluding the class skips the tests, not the subtrees.
    QXTypeVector exclude;
    exclude.push(&QXObj3D::sType);
    EXPECT_EQ(QXRayPicker::intersectRay(&root, &ray, &hit, &exclude, nullptr, nullptr), nullptr);
    // A ray that misses the octree's box skips everything below it.
    tree.setTouchable(false);
    QXObjectVector some;
    QXRayPicker::intersectRay(&root, &ray, &hit, nullptr, nullptr, &some);
    EXPECT_EQ(some.size(), 1);
    EXPECT_EQ(QXRayPicker::intersectRay(nullptr, &ray, &hit, nullptr, nullptr, nullptr), nullptr);
}

// The octree's draw as written plainly: each node's box tested, whole
// leaves drawn when every box above them meets the frustum.
void plainDraw(QXOctree& node, const QXFrustum& frustum, std::vector<QXDisplayObject*>& drawn)
{
    if (!frustum.intersectABox(node.getOctreeBox()))
        return;
    for (QXDisplayObject* child : node.children) {
        if (!child->visible)
            continue;
        if (node.isSplit())
            plainDraw(*static_cast<QXOctree*>(child), frustum, drawn);
        else
            drawn.push_back(child);
    }
}

TEST_F(OctreeTest, SkippingTestsInsideTheFrustumDrawsTheSameObjectsOnce)
{
    QXOctree tree;
    tree.setCenter(QXVector3(500, 500, 0));
    tree.setChildOffset(QXVector3(250, 250, 250));
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> where(0.0f, 1000.0f);
    for (int i = 0; i < 2000; ++i)
        tree.addChild(probe(where(rng), where(rng), where(rng) * 0.05f));
    probes[7]->setVisible(false);
    QXCamera& camera = QXRenderContext::sCamera;
    // Near the field, far above it, and looking away from it.
    const float views[][6] = {{300, 300, 600, 300, 300, 0},
                              {500, 500, 5000, 500, 500, 0},
                              {100, -100, 50, 900, 900, 0},
                              {500, 500, 50, 500, 500, 800}};
    int sawWhollyInside = 0;
    for (const auto& v : views) {
        const QXVector3 up(0, 1, 0);
        camera.lookAt(v[0], v[1], v[2], v[3], v[4], v[5], &up);
        camera.perspective(60.0f, 100.0f, 100.0f, 1.0f, 10000.0f);
        camera.buildFrustum();
        std::vector<QXDisplayObject*> expected;
        plainDraw(tree, camera.frustum, expected);
        for (auto& p : probes)
            p->renders = 0;
        QXRenderStateStack stack;
        tree.render(&stack);
        std::vector<QXDisplayObject*> drawn;
        for (auto& p : probes) {
            EXPECT_LE(p->renders, 1);
            if (p->renders)
                drawn.push_back(p.get());
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(drawn.size(), expected.size());
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn, expected);
        int tests = 0;
        EXPECT_EQ(tree.countVisible(camera.frustum, &tests), static_cast<int>(expected.size()));
        // The walk tests fewer boxes than a plain walk whenever a node lies
        // wholly inside.
        int plainTests = 0;
        std::function<void(QXOctree&)> count = [&](QXOctree& node) {
            ++plainTests;
            if (!camera.frustum.intersectABox(node.getOctreeBox()) || !node.isSplit())
                return;
            for (QXDisplayObject* child : node.children)
                count(*static_cast<QXOctree*>(child));
        };
        count(tree);
        EXPECT_LE(tests, plainTests);
        sawWhollyInside += tests < plainTests ? 1 : 0;
    }
    EXPECT_GE(sawWhollyInside, 1);
}

// A flat square of ground at height h, two triangles.
void addGround(QXSceneTree& tree, float x0, float y0, float x1, float y1, float h)
{
    tree.addTriangle(new QXVector3(x0, y0, h), new QXVector3(x1, y0, h), new QXVector3(x0, y1, h));
    tree.addTriangle(new QXVector3(x1, y0, h), new QXVector3(x1, y1, h), new QXVector3(x0, y1, h));
}

TEST(SceneTreeTest, ThirdTriangleSplitsTheRoot)
{
    QXSceneTree tree;
    tree.setCenter(QXVector3(50, 50, 0));
    tree.setChildOffset(QXVector3(25, 25, 25));
    addGround(tree, 0, 0, 10, 10, 0);
    EXPECT_FALSE(tree.isSplit());
    EXPECT_EQ(tree.getVertices().size(), 6u);
    tree.addTriangle(new QXVector3(90, 90, 0), new QXVector3(95, 90, 0), new QXVector3(90, 95, 0));
    EXPECT_TRUE(tree.isSplit());
    EXPECT_TRUE(tree.getVertices().empty());
    ASSERT_EQ(tree.getChildren().size(), 2u);
    EXPECT_EQ(tree.getChildren()[0]->getOctant(), 0);
    EXPECT_EQ(tree.getChildren()[0]->getVertices().size(), 6u);
    EXPECT_EQ(tree.getChildren()[1]->getOctant(), 4);
}

TEST(SceneTreeTest, RayFindsHeightAndPlane)
{
    QXSceneTree tree;
    tree.setCenter(QXVector3(50, 50, 0));
    tree.setChildOffset(QXVector3(25, 25, 25));
    addGround(tree, 0, 0, 100, 100, 0);
    addGround(tree, 20, 20, 40, 40, 7);  // a raised platform
    addGround(tree, 60, 60, 80, 80, 3);

    // Ground height under a point: cast down and take z minus the distance.
    auto heightAt = [&](float x, float y, QXPlane* plane) {
        QXRay ray;
        ray.orig.setVal(x, y, 100);
        ray.dir.setVal(0, 0, -1);
        QXVector4 result;
        if (!tree.intersectRay(ray, result, plane))
            return -1.0f;
        return 100.0f - result.w;
    };
    QXPlane plane;
    EXPECT_NEAR(heightAt(30, 30, &plane), 7.0f, 1e-4);
    EXPECT_NEAR(std::fabs(plane.normal.z), 1.0f, 1e-5);
    EXPECT_NEAR(plane.normal.z * 7.0f + plane.d, 0.0f, 1e-4);
    EXPECT_NEAR(heightAt(70, 70, &plane), 3.0f, 1e-4);
    EXPECT_NEAR(plane.normal.z * 3.0f + plane.d, 0.0f, 1e-4);
    EXPECT_NEAR(heightAt(5, 90, nullptr), 0.0f, 1e-4);
    EXPECT_FLOAT_EQ(heightAt(500, 500, nullptr), -1.0f);

    // From below it hits too (both sides count); a result w of 5 rejects
    // every hit at distance 5 or more.
    QXRay up;
    up.orig.setVal(30, 30, -10);
    up.dir.setVal(0, 0, 1);
    QXVector4 result;
    EXPECT_TRUE(tree.intersectRay(up, result));
    EXPECT_NEAR(result.w, 10.0f, 1e-4);
    QXVector4 limited(0, 0, 0, 5);
    EXPECT_FALSE(tree.intersectRay(up, limited));
    EXPECT_FLOAT_EQ(limited.w, 5.0f);
}

TEST(SceneTreeTest, DegenerateAndParallelTrianglesMiss)
{
    QXSceneTree tree;
    tree.addTriangle(new QXVector3(1, 1, 1), new QXVector3(1, 1, 1), new QXVector3(1, 1, 1));
    tree.addTriangle(new QXVector3(0, 0, 0), new QXVector3(10, 0, 0), new QXVector3(0, 10, 0));
    QXRay along;
    along.orig.setVal(-5, 1, 0);
    along.dir.setVal(1, 0, 0);
    QXVector4 result;
    QXPlane plane(9, 9, 9, 9);
    EXPECT_FALSE(tree.intersectRay(along, result, &plane));
    EXPECT_FLOAT_EQ(plane.d, 9.0f);
}

// The tree's total is bounded before anything is added: a record's
// triangles go in whole or not at all, one line tells the first refusal, and
// what is in keeps answering rays.
TEST(SceneTreeTest, TrianglesPastTheBoundAreRefusedWhole)
{
    QXSceneTree tree(10);
    tree.setCenter(QXVector3(50, 50, 0));
    tree.setChildOffset(QXVector3(25, 25, 25));
    auto record = [](float h, int triangles) {
        std::vector<QXVector3> corners;
        for (int i = 0; i < triangles; ++i) {
            const float x = static_cast<float>(i * 10);
            corners.insert(corners.end(), {QXVector3(x, 0, h), QXVector3(x + 10, 0, h), QXVector3(x, 10, h)});
        }
        return corners;
    };
    testing::internal::CaptureStdout();
    const struct {
        float height;
        int triangles;
        bool added;
        std::size_t total;
    } steps[] = {{1, 4, true, 4},  {2, 4, true, 8},  {3, 4, false, 8},
                 {4, 3, false, 8}, {5, 2, true, 10}, {6, 1, false, 10}};
    for (const auto& step : steps) {
        EXPECT_EQ(tree.addTriangles(record(step.height, step.triangles), "m/rock.mesh"), step.added) << step.height;
        EXPECT_EQ(tree.triangleCount(), step.total) << step.height;
    }
    tree.addTriangle(new QXVector3(0, 0, 9), new QXVector3(1, 0, 9), new QXVector3(0, 1, 9));
    EXPECT_EQ(tree.triangleCount(), 10u);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("SCENE_TREE: m/rock.mesh: 4 triangles"), std::string::npos) << out;

    QXRay down;
    down.orig.setVal(1, 1, 100);
    down.dir.setVal(0, 0, -1);
    QXVector4 result;
    ASSERT_TRUE(tree.intersectRay(down, result));
    EXPECT_NEAR(100.0f - result.w, 5.0f, 1e-4) << "the highest record in the tree";
}

// What the tree keeps a triangle, on the live heap: the same at n and 4n
// triangles, and no more than the size the bound was chosen by. Each
// triangle was three vectors of its own and its node a box of eight corners
// (more than 180 bytes a triangle).
TEST(SceneTreeTest, ATriangleCostsAFixedSmallSizeOnTheHeap)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> along(0.0f, 1000.0f);
    auto bytesPerTriangle = [&](int n) {
        const size_t before = heapInUse();
        auto tree = std::make_unique<QXSceneTree>();
        tree->setCenter(QXVector3(500, 500, 0));
        tree->setChildOffset(QXVector3(250, 250, 250));
        for (int i = 0; i < n; ++i) {
            const float x = along(random), y = along(random), z = along(random) * 0.1f;
            tree->addTriangle(new QXVector3(x, y, z), new QXVector3(x + 2, y, z), new QXVector3(x, y + 2, z));
        }
        const size_t after = heapInUse();
        return static_cast<double>(after - before) / n;
    };
    const double small = bytesPerTriangle(2000);
    const double large = bytesPerTriangle(8000);
    EXPECT_LT(large, static_cast<double>(QXSceneTree::kBytesPerTriangle)) << small << " then " << large;
    EXPECT_LT(large, small * 1.5) << small << " then " << large;
}

}  // namespace
