#include "core/QXAxisBox.h"
#include "core/QXBoundBox.h"
#include "core/QXByteArray.h"
#include "core/QXMatrix3D.h"
#include "core/QXRay.h"
#include "core/QXUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QXAxisBox box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    QXAxisBox b;
    b.mergePos(x0, y0, z0);
    b.mergePos(x1, y1, z1);
    return b;
}

// The unit cube around the origin as a bound box.
QXBoundBox unitCube()
{
    QXBoundBox bb;
    bb.setBox(box(-1, -1, -1, 1, 1, 1));
    return bb;
}

}  // namespace

TEST(AxisBox, MergeRules)
{
    QXAxisBox b;
    EXPECT_TRUE(b.empty);
    b.mergePos(3, -2, 5);
    EXPECT_FALSE(b.empty);
    EXPECT_FLOAT_EQ(b.minimum.x, 3);
    EXPECT_FLOAT_EQ(b.maximum.x, 3);
    b.mergeVec(QXVector3(-1, 4, 5));
    EXPECT_FLOAT_EQ(b.minimum.x, -1);
    EXPECT_FLOAT_EQ(b.maximum.y, 4);
    EXPECT_FLOAT_EQ(b.minimum.y, -2);

    QXAxisBox before = b;
    b.mergeBox(QXAxisBox());
    EXPECT_FLOAT_EQ(b.minimum.x, before.minimum.x);
    EXPECT_FLOAT_EQ(b.maximum.y, before.maximum.y);

    QXAxisBox fresh;
    fresh.mergeBox(b);
    EXPECT_FALSE(fresh.empty);
    EXPECT_FLOAT_EQ(fresh.minimum.y, -2);
    fresh.mergeBox(box(0, 0, 0, 10, 10, 10));
    EXPECT_FLOAT_EQ(fresh.maximum.z, 10);
    EXPECT_FLOAT_EQ(fresh.minimum.x, -1);
}

TEST(AxisBox, MergeBoundBoxOfRotatedCorners)
{
    QXBoundBox bb;
    bb.setBox(box(0, 0, 0, 2, 1, 1));
    QXMatrix3D r;
    r.rotation(90, &QXVector3::Z_AXIS);
    bb.transform(r);
    QXAxisBox b;
    b.mergeBoundBox(bb);
    EXPECT_NEAR(b.minimum.x, -1, 1e-5);
    EXPECT_NEAR(b.maximum.x, 0, 1e-5);
    EXPECT_NEAR(b.minimum.y, 0, 1e-5);
    EXPECT_NEAR(b.maximum.y, 2, 1e-5);
}

TEST(AxisBox, IntersectBallIsStrict)
{
    QXAxisBox b = box(-1, -1, -1, 1, 1, 1);
    const float r = std::sqrt(3.0f);
    EXPECT_TRUE(b.intersectBall(QXVector3(0, 0, 0), 0));
    EXPECT_TRUE(b.intersectBall(QXVector3(3, 0, 0), 3.0f - r + 0.01f));
    EXPECT_FALSE(b.intersectBall(QXVector3(4, 0, 0), 1.0f));
    EXPECT_FLOAT_EQ(QXAxisBox::sCenter.x, 0);
    // An empty box counts as radius 0.
    EXPECT_FALSE(QXAxisBox().intersectBall(QXVector3(1, 0, 0), 1));
    EXPECT_TRUE(QXAxisBox().intersectBall(QXVector3(1, 0, 0), 1.5f));
}

TEST(BoundBox, CornerOrderAndTransform)
{
    QXBoundBox bb;
    bb.setBox(QXAxisBox());
    EXPECT_FLOAT_EQ(bb.v8.x, 0);  // empty box: nothing changes
    bb.setBox(box(1, 2, 3, 4, 5, 6));
    const float want[8][3] = {{1, 2, 3}, {4, 2, 3}, {1, 5, 3}, {4, 5, 3}, {1, 2, 6}, {4, 2, 6}, {1, 5, 6}, {4, 5, 6}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(bb.corner(i).x, want[i][0]);
        EXPECT_FLOAT_EQ(bb.corner(i).y, want[i][1]);
        EXPECT_FLOAT_EQ(bb.corner(i).z, want[i][2]);
    }
    QXMatrix3D t;
    t.translation(10, 0, 0);
    QXBoundBox moved;
    moved.transformBox(box(1, 2, 3, 4, 5, 6), t);
    EXPECT_FLOAT_EQ(moved.v1.x, 11);
    EXPECT_FLOAT_EQ(moved.v8.x, 14);
    moved.transform(moved, t);
    EXPECT_FLOAT_EQ(moved.v8.x, 24);
}

TEST(BoundBox, RayBallDistances)
{
    QXBoundBox bb = unitCube();  // sphere radius sqrt(3)
    const float r = std::sqrt(3.0f);
    float t = 0;
    EXPECT_TRUE(bb.intersectRayBall(QXVector3(-5, 0, 0), QXVector3(1, 0, 0), &t));
    EXPECT_NEAR(t, 5 - r, 1e-5);
    // From inside the sphere the far crossing is reported.
    EXPECT_TRUE(bb.intersectRayBall(QXVector3(0, 0, 0), QXVector3(1, 0, 0), &t));
    EXPECT_NEAR(t, r, 1e-5);
    // Behind the origin: still a hit on the line, distance negative.
    EXPECT_TRUE(bb.intersectRayBall(QXVector3(5, 0, 0), QXVector3(1, 0, 0), &t));
    EXPECT_LT(t, 0);
    EXPECT_FALSE(bb.intersectRayBall(QXVector3(-5, 3, 0), QXVector3(1, 0, 0), &t));
    EXPECT_TRUE(bb.intersectRayBall(QXVector3(-5, 0, 0), QXVector3(1, 0, 0)));
    // The origin relative to the centre is left in the shared temporary.
    EXPECT_FLOAT_EQ(QXVector3::sTemp.x, -5);
}

TEST(BoundBox, RayFaceTests)
{
    QXBoundBox bb = unitCube();
    QXVector4 hit;
    // Straight down onto the top face (v5..v8): the nearest hit is 4 away.
    EXPECT_TRUE(bb.intersectRayNear(QXVector3(0.2f, 0.3f, 5), QXVector3(0, 0, -1), &hit));
    EXPECT_NEAR(hit.w, 4, 1e-5);

    // intersectRay stops at the first face in the fixed order: the bottom
    // face (v1, v2, v3) comes before the top, so it answers the far hit.
    QXVector4 first;
    EXPECT_TRUE(bb.intersectRay(QXVector3(0.2f, 0.3f, 5), QXVector3(0, 0, -1), &first));
    EXPECT_NEAR(first.x, 6, 1e-5);

    QXVector4 miss;
    EXPECT_FALSE(bb.intersectRay(QXVector3(5, 5, 5), QXVector3(0, 0, 1), &miss));
    EXPECT_FALSE(bb.intersectRayNear(QXVector3(1.5f, 0, 5), QXVector3(0, 0, -1), &miss));

    // Pyramid over the bottom face with its apex at the top face's centre:
    // a ray down the side at x = 0.9 misses the pyramid walls near the top.
    // Near the axis the wall stands at z = 1 - 2 * max(|x|, |y|).
    QXVector4 pyra;
    EXPECT_TRUE(bb.intersectRayPyra(QXVector3(0.1f, 0.05f, 5), QXVector3(0, 0, -1), &pyra));
    EXPECT_NEAR(pyra.w, 4.2f, 1e-4);
    QXVector4 pyraSide;
    EXPECT_TRUE(bb.intersectRayPyra(QXVector3(0.9f, 0, 5), QXVector3(0, 0, -1), &pyraSide));
    EXPECT_GT(pyraSide.w, 4.5f);
}

TEST(Utils, IntersectTriangle)
{
    QXVector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    QXVector4 out(0, 0, 0, 7);
    EXPECT_TRUE(QXUtils::intersectTriangle(QXVector3(0.25f, 0.5f, 2), QXVector3(0, 0, -1), a, b, c, &out));
    EXPECT_FLOAT_EQ(out.x, 2);
    EXPECT_FLOAT_EQ(out.y, 0.25f);
    EXPECT_FLOAT_EQ(out.z, 0.5f);
    EXPECT_FLOAT_EQ(out.w, 7);
    // No face culling: from below as well; distance in units of the direction.
    EXPECT_TRUE(QXUtils::intersectTriangle(QXVector3(0.25f, 0.25f, -2), QXVector3(0, 0, 2), a, b, c, &out));
    EXPECT_FLOAT_EQ(out.x, 1);
    // Behind the origin: no hit.
    EXPECT_FALSE(QXUtils::intersectTriangle(QXVector3(0.25f, 0.25f, -2), QXVector3(0, 0, -1), a, b, c, &out));
    // Outside the triangle.
    EXPECT_FALSE(QXUtils::intersectTriangle(QXVector3(0.8f, 0.8f, 2), QXVector3(0, 0, -1), a, b, c, &out));
    // Along the triangle's plane: det near 0.
    EXPECT_FALSE(QXUtils::intersectTriangle(QXVector3(-1, 0.2f, 0), QXVector3(1, 0, 0), a, b, c, &out));
}

TEST(Ray, ResetAndPoint)
{
    QXRay ray;
    EXPECT_FLOAT_EQ(ray.result.w, 0);
    ray.orig.setVal(1, 2, 3);
    ray.dir.setVal(0, 0, 2);
    QXVector3 p;
    ray.getPoint(1.5f, &p);
    EXPECT_FLOAT_EQ(p.z, 6);
    ray.reset();
    EXPECT_FLOAT_EQ(ray.orig.x, 0);
}

TEST(AxisBox, ReadsSixLittleEndianFloats)
{
    QXByteArray bytes;
    bytes.writeInt(99);
    for (float f : {-1.0f, -2.0f, -3.0f, 4.0f, 5.5f, 6.0f})
        bytes.writeFloat(f);
    bytes.setPosition(4);
    QXAxisBox b;
    b.read(bytes);
    EXPECT_FALSE(b.empty);
    EXPECT_FLOAT_EQ(b.minimum.z, -3);
    EXPECT_FLOAT_EQ(b.maximum.y, 5.5f);
    EXPECT_EQ(bytes.getPosition(), 28u);
    // Little-endian on the wire: 1.0f is 00 00 80 3F.
    QXByteArray one;
    one.writeFloat(1.0f);
    one.setPosition(0);
    EXPECT_EQ(one.readUnsignedInt(), 0x3F800000u);
}

TEST(Utils, LengthPrefixedStrings)
{
    QXByteArray bytes;
    QXUtils::writeString(bytes, std::string("ab\0c", 4));
    QXUtils::writeString(bytes, "");
    EXPECT_EQ(bytes.getPosition(), 12u);
    bytes.setPosition(0);
    EXPECT_EQ(bytes.readInt(), 4);
    bytes.setPosition(0);
    EXPECT_EQ(QXUtils::readString(bytes), std::string("ab\0c", 4));
    EXPECT_EQ(QXUtils::readString(bytes), "");
    EXPECT_EQ(bytes.getPosition(), 12u);
}
