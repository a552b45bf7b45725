/*
 * Checks the state that reaches a drawn object after the transforms, alpha, rotation and clips of
 * its ancestors have been combined. A test builds a small tree under a root that is given no draw
 * list, renders it through a QXRenderStateStack, and reads the recorded states in drawing order,
 * parents before children. Each expected number is worked out by hand, so a changed order of
 * matrix steps shows up as a wrong point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "RecordingObject.h"
#include "core/QXVector3.h"

namespace {

// Maps the point (px, py) at z 0 through the whole matrix, translation included, so tests compare
// points and not matrix cells.
QXVector3 apply(const QXMatrix3D& m, float px, float py)
{
    QXVector3 out;
    m.transformVector(QXVector3(px, py, 0.0f), &out);
    return out;
}

}  // namespace

TEST(RenderState, ScaleThenRotateThenTranslate)
{
    QXSprite s;
    s.setPositionX(10.0f);
    s.setScaleX(2.0f);
    s.setRotationZ(90.0f);
    QXVector3 p = apply(s.getTransformMatrix(), 1.0f, 0.0f);
    // The point (1, 0) is scaled to (2, 0), turned to (0, 2) and moved to (10, 2). Rotating before
    // scaling would leave y at 1.
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
}

TEST(RenderState, NestedContainersAccumulateAgainstHandComputedValues)
{
    std::vector<RecordingObject::Draw> draws;
    RecordingObject root("root", nullptr);
    auto outer = std::make_unique<RecordingObject>("outer", nullptr, &draws);
    auto inner = std::make_unique<RecordingObject>("inner", nullptr, &draws);
    auto leaf = std::make_unique<RecordingObject>("leaf", nullptr, &draws);
    root.addChild(outer.get());
    outer->addChild(inner.get());
    inner->addChild(leaf.get());
    // outer: moved to (100, 50) and scaled by 2; inner: moved to (10, 0) and
    // turned 90 degrees; leaf: untouched, so it contributes nothing.
    outer->setPositionX(100.0f);
    outer->setPositionY(50.0f);
    outer->setScaleX(2.0f);
    outer->setScaleY(2.0f);
    outer->setAlpha(0.5f);
    outer->setRotationZ(0.0f);
    inner->setPositionX(10.0f);
    inner->setRotationZ(90.0f);
    inner->setAlpha(0.5f);
    QXRenderStateStack stack;
    root.render(&stack);
    // The root was given no list, so the three entries are outer, inner and leaf, and index 2 is
    // the leaf.
    ASSERT_EQ(draws.size(), 3u);
    const QXRenderState& leafState = draws[2].state;
    // Leaf point (1, 0): inner turns it to (0, 1) and moves it to (10, 1);
    // outer scales to (20, 2) and moves to (120, 52).
    QXVector3 p = apply(leafState.matrix, 1.0f, 0.0f);
    EXPECT_NEAR(p.x, 120.0f, 1e-4f);
    EXPECT_NEAR(p.y, 52.0f, 1e-4f);
    // Alpha multiplies down the tree, 0.5 x 0.5 x 1, while rotation adds, 0 + 90 + 0.
    EXPECT_FLOAT_EQ(leafState.alpha, 0.25f);
    EXPECT_FLOAT_EQ(leafState.rotation, 90.0f);
    EXPECT_FALSE(leafState.in3D);
    EXPECT_FALSE(leaf->transformChanged);
    // Each level entered during the render must also be left, or the next frame would start from a
    // stale depth.
    EXPECT_EQ(stack.depth, 0);
}

namespace {

// Stands for the 3D sprite, whose library registers its type after the
// display list may already have drawn.
class LateThreeD : public RecordingObject {
public:
    using RecordingObject::RecordingObject;
    static QXObject::Type sType;
    const QXObject::Type* getType() const override { return &sType; }
};

// Constructing the type does not register it: the test's first draw still finds no 3D type until
// registerType is called.
QXObject::Type LateThreeD::sType("QXSprite3D", &QXSprite::sType, nullptr, sizeof(LateThreeD));

}  // namespace

TEST(RenderState, TheThreeDTypeRegisteredAfterTheFirstDrawStillCounts)
{
    std::vector<RecordingObject::Draw> draws;
    RecordingObject root("root", nullptr);
    LateThreeD child("child", nullptr, &draws);
    root.addChild(&child);
    QXRenderStateStack stack;
    root.render(&stack);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FALSE(draws[0].state.in3D) << "no 3D type is known yet";
    // The same stack and child are drawn again, so a failed lookup in the first draw must not be
    // remembered as final.
    QXObject::registerType(&LateThreeD::sType);
    root.render(&stack);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_TRUE(draws[1].state.in3D);
    root.removeChild(&child);
}

TEST(RenderState, ClipIsMovedByTranslationAndIntersectedWithTheParents)
{
    std::vector<RecordingObject::Draw> draws;
    RecordingObject root("root", nullptr);
    RecordingObject parent("parent", nullptr, &draws);
    RecordingObject child("child", nullptr, &draws);
    RecordingObject outside("outside", nullptr, &draws);
    RecordingObject unclipped("unclipped", nullptr, &draws);
    root.addChild(&parent);
    parent.addChild(&child);
    parent.addChild(&outside);
    parent.addChild(&unclipped);
    parent.setClipRect(0, 0, 120, 120);
    child.setPositionX(50.0f);
    child.setClipRect(0, 0, 100, 100);
    outside.setClipRect(500, 500, 10, 10);
    QXRenderStateStack stack;
    root.render(&stack);
    ASSERT_EQ(draws.size(), 4u);
    const QXRenderState& c = draws[1].state;
    EXPECT_FALSE(c.clipEmpty);
    // The child's clip spans 50 to 150 in x after its move; cut by the parent's 0 to 120 it leaves
    // 50 to 120, 70 wide.
    EXPECT_FLOAT_EQ(c.clip.x, 50.0f);
    EXPECT_FLOAT_EQ(c.clip.y, 0.0f);
    EXPECT_FLOAT_EQ(c.clip.width, 70.0f);
    EXPECT_FLOAT_EQ(c.clip.height, 100.0f);
    const QXRenderState& o = draws[2].state;
    // An intersection without area still counts as a clip: clipEmpty stays false and a zero side
    // hides the content.
    EXPECT_FALSE(o.clipEmpty);
    EXPECT_TRUE(o.clip.width == 0.0f || o.clip.height == 0.0f);
    const QXRenderState& u = draws[3].state;
    // With no clip of its own, this child takes over the parent's 120.
    EXPECT_FALSE(u.clipEmpty);
    EXPECT_FLOAT_EQ(u.clip.width, 120.0f);
}

TEST(RenderState, DeeperTreeGrowsTheStackAndReadsTheRightParent)
{
    std::vector<RecordingObject::Draw> draws;
    RecordingObject root("root", nullptr);
    std::vector<std::unique_ptr<RecordingObject>> chain;
    QXDisplayContainer* tip = &root;
    for (int i = 0; i < 40; ++i) {
        chain.emplace_back(new RecordingObject(std::to_string(i), nullptr, &draws));
        chain.back()->setPositionX(1.0f);
        chain.back()->setAlpha(0.5f);
        tip->addChild(chain.back().get());
        tip = chain.back().get();
    }
    QXRenderStateStack stack;
    root.render(&stack);
    // One entry for the root and one for each of the 40 levels.
    EXPECT_EQ(stack.entries.size(), 41u);
    ASSERT_EQ(draws.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        // m[12] holds the x translation, one unit more per level: 1 for the first, 40 for the
        // last. Reading a wrong parent's entry after growth would break this sequence.
        EXPECT_NEAR(draws[i].state.matrix.m[12], float(i + 1), 1e-4f) << i;
        EXPECT_FLOAT_EQ(draws[i].state.alpha, std::pow(0.5f, float(i + 1))) << i;
    }
    std::size_t grown = stack.entries.size();
    root.render(&stack);
    // A second render of the same tree must reuse the entries, so the stack does not grow with
    // every frame.
    EXPECT_EQ(stack.entries.size(), grown);
}
