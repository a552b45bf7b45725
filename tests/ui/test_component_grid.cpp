// The outline drawn around a component while its show-grid switch is on.
#include <gtest/gtest.h>

#include "UITestSupport.h"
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

}  // namespace
