// The outline drawn around a component while its show-grid switch is on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "UITestSupport.h"
#include "tests/support/CostAtScale.h"
#include "ui/QXComponent.h"
#include "ui/QXComponentGrid.h"
#include "world/QXShape.h"

namespace {

// Four corner handles and four edges, made again on every draw.
TEST_F(UITest, ShowGridDrawsTheOutlineWithAShape)
{
    auto* comp = new QXComponent();
    comp->setWidth(100);
    comp->setHeight(40);
    root->addChild(comp);
    frame();
    EXPECT_EQ(QXComponentGrid::shapeOf(comp), nullptr);
    comp->setShowGrid(true);
    frame();
    frame();
    QXShape* shape = QXComponentGrid::shapeOf(comp);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getVertexCount(), 8u * 4u);
    EXPECT_EQ(shape->getIndexCount(), 8u * 6u);
    // The last corner's handle runs from (96, 36) to (104, 44), in red.
    const float* v = shape->getVertices().data() + 3 * 4 * 7;
    EXPECT_FLOAT_EQ(v[0], 96.0f);
    EXPECT_FLOAT_EQ(v[1], 36.0f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    EXPECT_FLOAT_EQ(v[4], 0.0f);
}

// A frame of n outlines costs n lookups, not n walks of every outline kept:
// an outline's cost is the same with four times as many shown.
TEST_F(UITest, AnOutlineCostsTheSameHoweverManyAreShown)
{
    auto outlineMore = [this](int count) {
        for (int i = 0; i < count; ++i) {
            auto* comp = new QXComponent();
            comp->setWidth(10);
            comp->setHeight(10);
            root->addChild(comp);
            comp->setShowGrid(true);
        }
        frame();  // each outline is made at its first draw
    };
    // The cheapest of a few frames, over the outlines it drew.
    auto perOutline = [this](int shown) {
        double best = 1e30;
        for (int run = 0; run < 3; ++run) {
            const double started = costatscale::threadSeconds();
            frame();
            best = std::min(best, costatscale::threadSeconds() - started);
        }
        return best / shown;
    };
    constexpr int kShown = 1024;
    outlineMore(kShown);
    costatscale::Costs costs{"an outline in a frame", perOutline(kShown), 0.0};
    outlineMore(3 * kShown);
    costs.large = perOutline(4 * kShown);
    std::printf("%s\n", costs.text().c_str());
    EXPECT_TRUE(costs.flat()) << costs.text();
}

}  // namespace
