/*
 * Each test draws into a shape on the CPU and reads back its vertex and index arrays, so geometry
 * can be checked without a real GPU behind the null context. The arrays are sized by capacity and
 * only the counted front part holds geometry, which is why reads stop at the counts or at a fixed
 * prefix. A vertex starts with x, y, z and then the colour, and the fixed-width and image shapes
 * append their own floats. The last tests push shapes through a render state stack to check
 * inherited placement and masks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/QXColor.h"
#include "display/QXRenderStateStack.h"
#include "display/QXSprite.h"
#include "render/null/NullContext.h"
#include "tests/support/TestModules.h"
#include "world/QXShape3D.h"
#include "world/QXShapeFixed.h"
#include "world/QXShapeFixed3D.h"
#include "world/QXShapeImage.h"
#include "world/WorldModule.h"

namespace {

struct Vertex {
    float x, y, z;
};

// Steps by the shape's own stride and keeps the first three floats, so the same helper reads every
// vertex layout. It is bounded by the vertex count, since the array behind it is as long as the
// capacity.
std::vector<Vertex> positions(const QXShape& shape)
{
    std::vector<Vertex> out;
    const int n = shape.getFloatsPerVertex();
    for (uint32_t i = 0; i < shape.getVertexCount(); ++i) {
        const float* v = &shape.getVertices()[static_cast<std::size_t>(i) * n];
        out.push_back({v[0], v[1], v[2]});
    }
    return out;
}

class ShapeTest : public ::testing::Test {
protected:
    // The context member is built before this body runs, so it already exists when the module
    // registers its types.
    ShapeTest() : context(64, 64) { registerWorldModule(testModules()); }
    NullContext context;
};

TEST_F(ShapeTest, LineIsAQuadAsWideAsThePen)
{
    QXShape shape;
    shape.setPenSize(4);
    shape.drawLine(QXPoint(0, 0), QXPoint(10, 0));
    auto v = positions(shape);
    ASSERT_EQ(v.size(), 4u);
    // A pen of 4 gives 2 on each side of the line. The order is both sides of the start, then both
    // sides of the end.
    const float expected[4][2] = {{0, -2}, {0, 2}, {10, -2}, {10, 2}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].y, expected[k][1]) << k;
        EXPECT_FLOAT_EQ(v[k].z, 0.0f);
    }
    // Only the first six entries belong to this line; the rest of the array is spare capacity.
    const std::vector<uint16_t> indices(shape.getIndices().begin(), shape.getIndices().begin() + 6);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));

    // A second line's indices are relative to its own first vertex.
    shape.drawLine(QXPoint(5, 5), QXPoint(5, 5));
    EXPECT_EQ(shape.getIndices()[6], 4);
    EXPECT_EQ(shape.getIndices()[11], 7);
    auto w = positions(shape);
    // With both ends equal the line has no direction to widen along. Its four corners must fall on
    // the point itself and not turn into NaN.
    for (int k = 4; k < 8; ++k) {
        EXPECT_FLOAT_EQ(w[k].x, 5.0f);
        EXPECT_FLOAT_EQ(w[k].y, 5.0f);
    }
}

TEST_F(ShapeTest, CapacityGrowsByHalfAndReleasesTheBuffer)
{
    QXShape shape;
    // 25 lines of 4 vertices fill the capacity of 100 exactly, so nothing has grown yet.
    for (int i = 0; i < 25; ++i)
        shape.drawLine(QXPoint(0, 0), QXPoint(1, 1));
    EXPECT_EQ(shape.getVertexCapacity(), 100u);
    ASSERT_NE(shape.getVertexBuffer(), nullptr);
    // The 26th line needs 104 vertices, so the capacity becomes 100 + 50. The GPU buffer made for
    // the old size is dropped with it.
    shape.drawLine(QXPoint(0, 0), QXPoint(1, 1));
    EXPECT_EQ(shape.getVertexCapacity(), 150u);
    EXPECT_FALSE(shape.hasGPU());
    // Twelve more lines make 38, or 152 vertices, just past 150, so the capacity grows again to
    // 150 + 75.
    for (int i = 26; i < 38; ++i)
        shape.drawLine(QXPoint(0, 0), QXPoint(1, 1));
    EXPECT_EQ(shape.getVertexCapacity(), 225u);
    EXPECT_EQ(shape.getVertexCount(), 38u * 4u);
    EXPECT_TRUE(shape.uploadGPU());
    EXPECT_TRUE(shape.hasGPU());
}

TEST_F(ShapeTest, CapacityOfOneStillGrows)
{
    QXShape shape;
    // Half of 1 is 0 in whole numbers, so growing by half alone would stay at 1 forever. The
    // growth has to reach what the triangle needs.
    shape.setSize(1, 1);
    shape.drawTriangle(QXPoint(0, 0), QXPoint(1, 0), QXPoint(0, 1));
    EXPECT_GE(shape.getVertexCapacity(), 3u);
    EXPECT_GE(shape.getIndexCapacity(), 3u);
    EXPECT_EQ(shape.getVertexCount(), 3u);
}

TEST_F(ShapeTest, SetSizeBelowTheCountsAndNegativeSizes)
{
    QXShape shape;
    for (int i = 0; i < 10; ++i)
        shape.drawLine(QXPoint(0, 0), QXPoint(1, 1));
    // A negative vertex size leaves the capacity at 100.
    shape.setSize(-5, 10);
    EXPECT_EQ(shape.getVertexCapacity(), 100u);
    // The ten lines hold 40 vertices and 60 indices, so both counts have to come down with the
    // arrays.
    shape.setSize(8, 12);
    // Counts beyond the arrays would be uploaded from outside them.
    EXPECT_LE(shape.getVertexCount(), shape.getVertexCapacity());
    EXPECT_LE(shape.getIndexCount(), shape.getIndexCapacity());
    EXPECT_EQ(shape.getVertices().size(), 8u * 7u);
    // An oversized request is cut to the limit, and the shape must still take a line and yield a
    // buffer afterwards.
    shape.setSize(1 << 30, 1 << 30);
    EXPECT_EQ(shape.getVertexCapacity(), QXShape::kMaxVertices);
    shape.drawLine(QXPoint(0, 0), QXPoint(1, 1));
    EXPECT_NE(shape.getVertexBuffer(), nullptr);
}

TEST_F(ShapeTest, IndicesNeverWrapPastSixteenBits)
{
    QXShape shape;
    // 16384 lines of 4 vertices use every 16-bit index, 0 to 65535. One more line would start at
    // index 65536, which wraps to 0, so it is dropped whole and the count stays.
    for (int i = 0; i < 16384; ++i)
        shape.drawLine(QXPoint(0, 0), QXPoint(1, 1));
    EXPECT_EQ(shape.getVertexCount(), 65536u);
    shape.drawLine(QXPoint(0, 0), QXPoint(1, 1));
    EXPECT_EQ(shape.getVertexCount(), 65536u);
    uint16_t maxIndex = 0;
    for (uint32_t i = 0; i < shape.getIndexCount(); ++i)
        maxIndex = std::max(maxIndex, shape.getIndices()[i]);
    EXPECT_EQ(maxIndex, 65535);
}

TEST_F(ShapeTest, CircleSegmentsAndStep)
{
    // The segment count is 360 / step, so a step of 45 gives 8 and a step of 6 gives 60. A step of
    // zero or less draws nothing.
    struct Case {
        bool filled;
        int step;
        uint32_t vertices;
    };
    // Outline: one line (4 vertices) per segment; filled: one triangle each.
    const Case cases[] = {{false, 45, 8 * 4}, {false, 90, 4 * 4}, {true, 90, 4 * 3},
                          {true, 6, 60 * 3},  {false, 0, 0},      {true, -10, 0}};
    for (const Case& c : cases) {
        QXShape shape;
        shape.drawCircle(QXPoint(10, 10), 5, c.filled, c.step);
        EXPECT_EQ(shape.getVertexCount(), c.vertices) << c.step;
    }
    QXShape shape;
    // Without pen width both sides of a line coincide, so the vertices lie on the circle itself.
    shape.setPenSize(0);
    shape.drawCircle(QXPoint(0, 0), 10, false, 90);
    auto v = positions(shape);
    // The last segment runs from 270 degrees back to 0.
    ASSERT_EQ(v.size(), 16u);
    // Four segments of 4 vertices put the last one at 12 to 15: its start is (0, -10) and its end
    // (10, 0).
    EXPECT_NEAR(v[12].x, 0.0f, 1e-4);
    EXPECT_NEAR(v[12].y, -10.0f, 1e-4);
    EXPECT_NEAR(v[15].x, 10.0f, 1e-4);
    EXPECT_NEAR(v[15].y, 0.0f, 1e-4);
}

TEST_F(ShapeTest, OutlinesAndColorRect)
{
    QXShape shape;
    // An outline costs one 4-vertex line per side, so 16 for the rectangle and 12 for the
    // triangle.
    shape.drawRect(QXPoint(0, 0), QXPoint(4, 4), false);
    EXPECT_EQ(shape.getVertexCount(), 16u);
    shape.clearAll();
    shape.drawTriangle(QXPoint(0, 0), QXPoint(4, 0), QXPoint(0, 4), false);
    EXPECT_EQ(shape.getVertexCount(), 12u);
    shape.clearAll();
    shape.setPenColor(0.5f, 0.25f, 0.125f);
    QXColor red(1, 0, 0, 1);
    // A corner passed as null takes the pen colour. Floats 3 to 6 of a vertex are its colour, and
    // alpha is 1 although the pen colour was set with three values.
    shape.drawColorRect(QXPoint(0, 0), QXPoint(2, 2), &red, nullptr, nullptr, nullptr);
    const float* v0 = &shape.getVertices()[0];
    const float* v1 = &shape.getVertices()[7];
    EXPECT_FLOAT_EQ(v0[3], 1.0f);
    EXPECT_FLOAT_EQ(v0[4], 0.0f);
    EXPECT_FLOAT_EQ(v1[3], 0.5f);
    EXPECT_FLOAT_EQ(v1[5], 0.125f);
    EXPECT_FLOAT_EQ(v1[6], 1.0f);
    // clearAll keeps the arrays.
    const std::size_t size = shape.getVertices().size();
    shape.clearAll();
    shape.drawRect(QXPoint(0, 0), QXPoint(2, 2));
    EXPECT_EQ(shape.getVertices().size(), size);
}

TEST_F(ShapeTest, BoxesIn3D)
{
    QXShape3D shape;
    shape.drawAxisBox(QXVector3(0, 0, 0), QXVector3(1, 2, 3));
    auto v = positions(shape);
    ASSERT_EQ(v.size(), 8u);
    // Corner 7 is the far end of the box and corner 6 differs from it in x. The filled box shares
    // its 8 corners among 6 faces * 2 triangles * 3 = 36 indices.
    EXPECT_FLOAT_EQ(v[7].x, 1.0f);
    EXPECT_FLOAT_EQ(v[7].y, 2.0f);
    EXPECT_FLOAT_EQ(v[7].z, 3.0f);
    EXPECT_FLOAT_EQ(v[6].x, 0.0f);
    EXPECT_EQ(shape.getIndexCount(), 36u);
    shape.clearAll();
    shape.drawAxisBox(QXVector3(0, 0, 0), QXVector3(1, 1, 1), false);
    // The wire box is 12 edges of 4 vertices each.
    EXPECT_EQ(shape.getVertexCount(), 48u);
    shape.clearAll();
    QXVector3 c;
    // One missing corner makes the whole box be refused, not just the edges that touch it.
    const QXVector3* corners[8] = {&c, &c, &c, nullptr, &c, &c, &c, &c};
    shape.drawBoundBox(corners);
    EXPECT_EQ(shape.getVertexCount(), 0u);
}

TEST_F(ShapeTest, FixedLinesCarryDirectionAndHalfWidth)
{
    QXShapeFixed shape;
    shape.setPenSize(6);
    shape.drawLine(QXPoint(0, 0), QXPoint(0, 5));
    ASSERT_EQ(shape.getFloatsPerVertex(), 11);
    const float* v = shape.getVertices().data();
    const float dirs[4] = {1, -1, 1, -1};
    for (int k = 0; k < 4; ++k) {
        // Floats 7 to 9 hold the line's direction, here along y, and its sign alternates to tell
        // the two sides apart. Float 10 is half the pen size, 6 / 2.
        EXPECT_FLOAT_EQ(v[k * 11 + 7], 0.0f);
        EXPECT_FLOAT_EQ(v[k * 11 + 8], dirs[k]);
        EXPECT_FLOAT_EQ(v[k * 11 + 10], 3.0f);
    }
    EXPECT_FLOAT_EQ(v[2 * 11 + 1], 5.0f);
    // Filled primitives are not widened: all four params stay zero, and the
    // inherited outlines go through the fixed line.
    shape.clearAll();
    shape.drawRect(QXPoint(0, 0), QXPoint(1, 1));
    for (int k = 7; k < 11; ++k)
        EXPECT_FLOAT_EQ(shape.getVertices()[k], 0.0f);
    shape.clearAll();
    shape.drawCircle(QXPoint(0, 0), 4, false, 90);
    EXPECT_FLOAT_EQ(shape.getVertices()[10], 3.0f);

    QXShapeFixed3D box;
    box.drawAxisBox(QXVector3(0, 0, 0), QXVector3(1, 1, 1), false);
    EXPECT_EQ(box.getVertexCount(), 48u);
    // The first edge runs along x, so its direction is 1 in float 7 and 0 in the z slot, float 9.
    EXPECT_FLOAT_EQ(box.getVertices()[9], 0.0f);
    EXPECT_FLOAT_EQ(box.getVertices()[7], 1.0f);
}

TEST_F(ShapeTest, ImageQuadsAndTheirLimit)
{
    QXShapeImage shape;
    shape.drawImage(QXVector3(0, 0, 0), QXVector3(1, 0, 0), QXVector3(0, 1, 0), QXVector3(1, 1, 0));
    ASSERT_EQ(shape.getFloatsPerVertex(), 9);
    const float* v = shape.getVertices().data();
    // Floats 7 and 8 are the texture coordinates: vertex 1 is at the far end of the first, vertex
    // 2 of the second.
    EXPECT_FLOAT_EQ(v[9 + 7], 1.0f);
    EXPECT_FLOAT_EQ(v[18 + 8], 1.0f);
    const std::vector<uint16_t> indices(shape.getIndices().begin(), shape.getIndices().begin() + 6);
    // Both triangles wind the same way here, unlike the line's 1, 2, 3.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    // These ask for 80000 more vertices, and the count must stop at the limit.
    for (int i = 0; i < 20000; ++i)
        shape.drawImage(QXVector3(), QXVector3(), QXVector3(), QXVector3());
    EXPECT_EQ(shape.getVertexCount(), QXShapeImage::kImageVertexLimit);
}

TEST_F(ShapeTest, ShapesAreNotTouchableAndTypesAreRegistered)
{
    QXShape3D shape;
    EXPECT_FALSE(shape.isTouchable());
    EXPECT_EQ(QXObject::TYPE("QXShapeFixed3D"), &QXShapeFixed3D::sType);
    EXPECT_EQ(shape.getVertexBuffer(), nullptr);
}

// Plain and fixed-width 2D shapes draw in their 2D parent's state; the 3D
// shapes start a fresh world matrix.
TEST_F(ShapeTest, TwoDimensionalShapesKeepTheParentsPlacement)
{
    QXSprite parent;
    parent.setPositionX(30);
    QXShape flat;
    QXShapeFixed fixed;
    QXShape3D solid;
    QXRenderStateStack stack;
    stack.push(&parent);
    // Each child is pushed on the parent's state and popped again, so no child sees what the one
    // before it did. Element 12 of the matrix is the x translation.
    for (QXDisplayObject* child : std::vector<QXDisplayObject*>{&flat, &fixed, &solid}) {
        stack.push(child);
        const bool threeD = child == &solid;
        EXPECT_EQ(stack.current().in3D, threeD) << child->getType()->name;
        EXPECT_FLOAT_EQ(stack.current().matrix.getRawData(12), threeD ? 0.0f : 30.0f) << child->getType()->name;
        stack.pop();
    }
}

// A shape draws its mask first: a mask whose chain leads back to the shape
// is refused, so drawing ends. A shape masking itself stays allowed (it is
// drawn without a mask).
TEST_F(ShapeTest, MaskChainsNeverCloseIntoACycle)
{
    QXShape shapes[4];
    for (QXShape& shape : shapes)
        shape.drawRect(QXPoint(0, 0), QXPoint(8, 8));
    QXShape &a = shapes[0], &b = shapes[1], &c = shapes[2], &d = shapes[3];
    // The first row then hangs a on a chain that already ends in a loop, so the walk along the
    // masks must stop at a self-mask.
    b.setMask(&b);
    struct Case {
        QXShape* shape;
        QXShape* mask;
        QXShape* after;
    };
    // The rows run in order on the same shapes, each starting from the masks the earlier ones
    // left. A refused mask leaves the former one in place, so b keeps masking itself in the second
    // and fourth rows.
    const Case cases[] = {
        {&a, &b, &b},                          // a -> b -> b
        {&b, &a, &b},                          // b -> a would close a -> b -> a
        {&c, &a, &a},                          // c -> a -> b
        {&b, &c, &b},                          // b -> c -> a -> b
        {&d, &d, &d},                          // itself
        {&a, nullptr, nullptr}, {&b, &a, &a},  // free again once a lets go of b
    };
    for (const Case& k : cases) {
        k.shape->setMask(k.mask);
        EXPECT_EQ(k.shape->getMask(), k.after)
            << (k.shape - shapes) << " masked by " << (k.mask ? k.mask - shapes : -1);
    }
    // Rendering follows the masks, so a cycle that slipped through would never return from this
    // loop.
    QXRenderStateStack stack;
    for (QXShape& shape : shapes) {
        stack.push(&shape);
        shape.render(&stack);
        stack.pop();
    }
    EXPECT_GT(stack.drawCalls, 0);
}

}  // namespace
