/*
 * Checks the plane, camera, frustum and projection maths against values worked out by hand. Camera
 * setters mark the view or the projection as dirty, the matrix getters rebuild what is dirty, and
 * buildFrustum() derives from the camera the planes that the culling checks test against. Several
 * results live in static storage, such as sViewProjection, sIntersectTemp, sScreenPoint and
 * sMouseRay, so a later call can overwrite them; a value needed for longer must be copied or
 * received through an out parameter. The pass flags that choose the render camera are global as
 * well and have to be switched off again.
 */
#include "core/QXAxisBox.h"
#include "core/QXBoundBox.h"
#include "render/QXCamera.h"
#include "render/QXFrustum.h"
#include "render/QXPlane.h"
#include "render/QXProjection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Default tolerance. Comparisons with larger values pass a wider one: near 283, neighbouring
// floats are already about 3e-5 apart.
constexpr float kEps = 1e-4f;

// Takes the elements in storage order, with the translation in 12 to 14. expected must hold 16
// values, as the loop indexes it without a check.
void expectMatrix(const QXMatrix3D& m, const std::vector<float>& expected, float eps = kEps)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], expected[static_cast<size_t>(i)], eps) << "element " << i;
}

// Returns a copy, so the result stays put whatever later transforms do with the storage behind the
// returned pointer.
QXVector3 viewOf(QXCamera& cam, float x, float y, float z)
{
    return *cam.viewMatrix().transformVector(QXVector3(x, y, z));
}

// Camera at (0, -100, 0) looking along +y; 60 degrees, 4:3, near 1, far 1000.
std::unique_ptr<QXCamera> frontCamera()
{
    auto cam = std::make_unique<QXCamera>();
    cam->perspective(60, 800, 600, 1, 1000);
    cam->lookAt(0, -100, 0, 0, 0, 0);
    return cam;
}

}  // namespace

TEST(Plane, BuildAndSides)
{
    QXPlane p;
    // The normal is the cross product of the two edges from the first point, (1,0,0) x (0,1,0) =
    // +z, so the order of the points decides which side is positive. d is minus normal dot point,
    // -5, and the distance of z = 8 is 8 - 5 = 3.
    p.build(QXVector3(0, 0, 5), QXVector3(1, 0, 5), QXVector3(0, 1, 5));
    EXPECT_FLOAT_EQ(p.normal.z, 1);
    EXPECT_FLOAT_EQ(p.d, -5);
    EXPECT_FLOAT_EQ(p.getDistance(QXVector3(3, 3, 8)), 3);

    // Points within 0.001 of the plane count as on it: 5.0005 is 0.0005 away and has no side,
    // 5.002 is 0.002 away and does.
    struct Case {
        float z;
        int side;
    } sides[] = {{6, QXPlane::POSITIVE_SIDE},
                 {4, QXPlane::NEGATIVE_SIDE},
                 {5.0005f, QXPlane::NONE_SIDE},
                 {4.9995f, QXPlane::NONE_SIDE},
                 {5.002f, QXPlane::POSITIVE_SIDE}};
    for (const Case& c : sides)
        EXPECT_EQ(p.getSide(QXVector3(0, 0, c.z)), c.side) << c.z;
    // Exactly at the tolerance: still on the plane.
    QXPlane flat(0, 0, 1, 0);
    EXPECT_EQ(flat.getSide(QXVector3(0, 0, 0.001f)), QXPlane::NONE_SIDE);
    EXPECT_TRUE(flat.containPoint(QXVector3(7, 7, 0.001f)));
    EXPECT_FALSE(flat.containPoint(QXVector3(7, 7, 0.002f)));

    // The centre at z = 7 is 2 from the plane, so radius 1.5 stays clear and 2.5 straddles it. At
    // z = 2 the distance is -3, beyond a radius of 2.5 on the negative side.
    EXPECT_EQ(p.getSideBall(QXVector3(0, 0, 7), 1.5f), QXPlane::POSITIVE_SIDE);
    EXPECT_EQ(p.getSideBall(QXVector3(0, 0, 7), 2.5f), QXPlane::NONE_SIDE);
    EXPECT_EQ(p.getSideBall(QXVector3(0, 0, 2), 2.5f), QXPlane::NEGATIVE_SIDE);
    // The second argument holds half extents, and only their share along the normal counts: (9, 9,
    // 1) reaches 1 towards a plane 2 away, while (0, 0, 3) reaches across it.
    EXPECT_EQ(p.getSideBox(QXVector3(0, 0, 7), QXVector3(9, 9, 1)), QXPlane::POSITIVE_SIDE);
    EXPECT_EQ(p.getSideBox(QXVector3(0, 0, 7), QXVector3(0, 0, 3)), QXPlane::NONE_SIDE);

    // Three points on one line have no normal. The plane degenerates to all zeros, so every
    // distance is 0 and every point is reported as on it, with no division by a zero length.
    QXPlane line;
    line.build(QXVector3(0, 0, 0), QXVector3(1, 1, 1), QXVector3(2, 2, 2));
    EXPECT_FLOAT_EQ(line.normal.length(), 0);
    EXPECT_FLOAT_EQ(line.d, 0);
    EXPECT_EQ(line.getSide(QXVector3(5, -3, 2)), QXPlane::NONE_SIDE);
}

TEST(Plane, SetValNormalizeAndIntersection)
{
    QXPlane p;
    // Takes a normal and a point and keeps the normal's length, so d = -(2 * 3) = -6. normalize()
    // must divide d along with the normal to keep the same plane, z = 3.
    p.setVal(QXVector3(0, 0, 2), QXVector3(0, 0, 3));
    EXPECT_FLOAT_EQ(p.normal.z, 2);
    EXPECT_FLOAT_EQ(p.d, -6);
    p.normalize();
    EXPECT_FLOAT_EQ(p.normal.z, 1);
    EXPECT_FLOAT_EQ(p.d, -3);

    // With no out parameter the answer points to the shared static, which the next such call
    // overwrites.
    QXVector3* hit = p.getIntersectPoint(QXVector3(1, 2, 10), QXVector3(1, 2, 0));
    ASSERT_EQ(hit, &QXPlane::sIntersectTemp);
    EXPECT_NEAR(hit->z, 3, kEps);
    EXPECT_NEAR(hit->x, 1, kEps);
    QXVector3 out;
    // The two points define an endless line, not a segment: the plane z = 3 is met at x = 3, past
    // the second point (2, 0, 2). A line parallel to the plane, as in the last check, gives null.
    EXPECT_EQ(p.getIntersectPoint(QXVector3(0, 0, 0), QXVector3(2, 0, 2), &out), &out);
    EXPECT_NEAR(out.x, 3, kEps);
    EXPECT_EQ(p.getIntersectPoint(QXVector3(0, 0, 0), QXVector3(1, 0, 0)), nullptr);
}

TEST(Camera, NewCameraMatrices)
{
    QXCamera cam;
    EXPECT_TRUE(cam.viewDirty);
    // Looks from (0, -200, 200) at the origin with Z up.
    const float h = std::sqrt(0.5f);
    // The camera looks down its negative z axis, so the origin, 200 * sqrt(2) or about 282.8 away,
    // lands at that depth with a minus sign. Reading the matrix is also what clears the dirty
    // flag.
    expectMatrix(cam.viewMatrix(), {1, 0, 0, 0, 0, h, -h, 0, 0, h, h, 0, 0, 0, -200 * std::sqrt(2.0f), 1}, 1e-3f);
    EXPECT_FALSE(cam.viewDirty);
    QXVector3 v = viewOf(cam, 0, 0, 0);
    EXPECT_NEAR(v.z, -200 * std::sqrt(2.0f), 1e-3f);
    v = viewOf(cam, 0, -200, 200);
    EXPECT_NEAR(v.x, 0, 1e-3f);
    EXPECT_NEAR(v.y, 0, 1e-3f);
    EXPECT_NEAR(v.z, 0, 1e-3f);

    // 90 degrees, aspect 1, near 1, far 10000.
    expectMatrix(cam.projectionMatrix(),
                 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -10001.0f / 9999.0f, -1, 0, 0, -20000.0f / 9999.0f, 0});
    EXPECT_TRUE(cam.viewportRect.empty);
    EXPECT_EQ(&QXCamera::sceneCamera(), &QXCamera::getRenderCamera());
}

TEST(Camera, ShakeMovesOnlyTheTranslation)
{
    QXCamera cam;
    // A copy, because the getter returns a reference to the camera's own matrix, which the rebuild
    // below overwrites.
    QXMatrix3D steady = cam.viewMatrix();
    // The shake is already 0, and setting a value that is already held must not cause a rebuild.
    cam.setShakeVal(0);
    EXPECT_FALSE(cam.viewDirty);
    cam.setShakeVal(10);
    EXPECT_TRUE(cam.viewDirty);
    const QXMatrix3D& shaken = cam.viewMatrix();
    // Elements 0 to 11 hold the rotation, which has to stay the same because eye and centre are
    // shifted together.
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(shaken.m[i], steady.m[i]) << i;
    // The eye moved up by 10: the translation is the view of (0, 0, -10).
    QXVector3 up10 = *steady.transformVector(QXVector3(0, 0, -10));
    EXPECT_NEAR(shaken.m[12], up10.x, kEps);
    EXPECT_NEAR(shaken.m[13], up10.y, kEps);
    EXPECT_NEAR(shaken.m[14], up10.z, kEps);
    cam.setShakeVal(10);
    EXPECT_FALSE(cam.viewDirty);
}

TEST(Camera, RebuildingTheViewLeavesTheReturnedDirectionAlone)
{
    QXCamera cam;
    cam.setEye(1, 2, 3);
    cam.setCenter(4, 6, 3);
    // The pointer is kept across a rebuild on purpose: viewMatrix() must not use the storage
    // behind it for its own direction. The expected value is centre minus eye, (4-1, 6-2, 3-3) =
    // (3, 4, 0).
    const QXVector3* direction = cam.getDirection();
    cam.setShakeVal(5);
    cam.viewMatrix();
    EXPECT_FLOAT_EQ(direction->x, 3);
    EXPECT_FLOAT_EQ(direction->y, 4);
    EXPECT_FLOAT_EQ(direction->z, 0);
}

TEST(Camera, SettersOnlyMarkTheirOwnMatrix)
{
    QXCamera cam;
    // Both matrices are read first to clear their flags, so that a flag seen later comes from the
    // setter under test.
    cam.viewMatrix();
    cam.projectionMatrix();
    cam.perspective(45, 200, 100, 2, 50);
    EXPECT_FALSE(cam.viewDirty);
    EXPECT_TRUE(cam.projDirty);
    EXPECT_FLOAT_EQ(cam.aspect, 2);
    // Half of 45 degrees gives the vertical scale t, and the aspect of 2 halves it for x. With
    // near 2 and far 50 the depth terms are -(50+2)/(50-2) and -2*50*2/(50-2).
    const float t = 1.0f / std::tan(22.5f * 3.1415927f / 180.0f);
    expectMatrix(cam.projectionMatrix(),
                 {t / 2, 0, 0, 0, 0, t, 0, 0, 0, 0, -52.0f / 48.0f, -1, 0, 0, -200.0f / 48.0f, 0});

    // Degenerate perspectives keep the previous projection.
    const QXMatrix3D before = cam.projectionMatrix();
    // A zero angle, like the equal near and far below, would divide by zero. The flag is still
    // cleared, so the rejected values are not tried again on every read.
    cam.perspective(0, 200, 100, 2, 50);
    expectMatrix(cam.projectionMatrix(), std::vector<float>(before.m, before.m + 16));
    EXPECT_FALSE(cam.projDirty);
    cam.perspective(45, 200, 100, 5, 5);
    expectMatrix(cam.projectionMatrix(), std::vector<float>(before.m, before.m + 16));

    // Scales are 2/200 and 2/100. Depth runs from 0 at near to 1 at far: z = -1 gives 0.1 - 0.1 =
    // 0 and z = -11 gives 1.1 - 0.1 = 1.
    cam.ortho(200, 100, 1, 11);
    expectMatrix(cam.projectionMatrix(), {0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, -0.1f, 0, 0, 0, -0.1f, 1});

    cam.setEye(1, 2, 3);
    EXPECT_TRUE(cam.viewDirty);
    cam.viewMatrix();
    cam.setCenter(0, 0, 1);
    EXPECT_TRUE(cam.viewDirty);
    cam.viewMatrix();
    QXVector3 up(0, 1, 0);
    cam.lookAt(0, 0, 10, 0, 0, 0, &up);
    EXPECT_FLOAT_EQ(cam.up.y, 1);
    // Leaving out the up vector sets it back to Z; the one given in the previous call is not kept.
    cam.lookAt(0, 0, 10, 0, 0, 0);
    EXPECT_FLOAT_EQ(cam.up.z, 1);
    EXPECT_NEAR(cam.getDirectionNorm()->z, -1, kEps);
    EXPECT_NEAR(cam.getDirection()->z, -10, kEps);
}

TEST(Camera, ViewportAndViewProjection)
{
    auto cam = frontCamera();
    QXMatrix3D expected;
    // Vectors are rows here, so the view goes first and the projection second. The viewport, where
    // there is one, is multiplied in last.
    QXMatrix3D::multiply(cam->viewMatrix(), cam->projectionMatrix(), expected);
    QXMatrix3D& vp = cam->viewProjectionMatrix();
    EXPECT_EQ(&vp, &QXCamera::sViewProjection);
    expectMatrix(vp, std::vector<float>(expected.m, expected.m + 16));

    // Right half of an 800 x 600 target.
    cam->viewport(600, 300, 400, 600);
    expectMatrix(cam->viewportMatrix(), {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1});
    QXMatrix3D withViewport;
    QXMatrix3D::multiply(expected, cam->viewportMatrix(), withViewport);
    expectMatrix(cam->viewProjectionMatrix(), std::vector<float>(withViewport.m, withViewport.m + 16));

    QXMatrix3D pv;
    QXMatrix3D::multiply(cam->projectionMatrix(), cam->viewportMatrix(), pv);
    expectMatrix(cam->projViewportMatrix(), std::vector<float>(pv.m, pv.m + 16));

    QXRectangle empty;
    // An empty rectangle is accepted like null, and after both calls the product is back to view
    // times projection alone.
    cam->setViewport(&empty);
    cam->setViewport(nullptr);
    EXPECT_TRUE(cam->getViewportRect().empty);
    expectMatrix(cam->viewProjectionMatrix(), std::vector<float>(expected.m, expected.m + 16));

    // One shared result: a second camera overwrites the first one's.
    QXCamera other;
    QXMatrix3D& a = cam->viewProjectionMatrix();
    // From here on a holds the matrix of the other camera too, which is why it is compared with
    // otherExpected.
    QXMatrix3D& b = other.viewProjectionMatrix();
    EXPECT_EQ(&a, &b);
    QXMatrix3D otherExpected;
    QXMatrix3D::multiply(other.viewMatrix(), other.projectionMatrix(), otherExpected);
    expectMatrix(a, std::vector<float>(otherExpected.m, otherExpected.m + 16));
}

// A camera that was never given a target size (the UI camera an avatar
// places its viewport in) and targets of no width or height keep finite
// matrices: the last good one stays.
TEST(Camera, TargetsOfNoSizeKeepTheLastFiniteMatrices)
{
    const auto allFinite = [](const QXMatrix3D& m) {
        for (float value : m.m)
            if (!std::isfinite(value))
                return false;
        return true;
    };
    QXCamera fresh;
    // No perspective or ortho call has given this camera a target size to divide by, so the
    // viewport matrix stays the identity.
    fresh.viewport(120, 40, 800, 600);
    EXPECT_TRUE(allFinite(fresh.viewportMatrix()));
    expectMatrix(fresh.viewportMatrix(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_TRUE(allFinite(fresh.viewProjectionMatrix()));

    auto cam = frontCamera();
    const QXMatrix3D good = cam->projectionMatrix();
    // A height of 0 would make the aspect infinite. It is stored as 0 instead, and the projection
    // built before stays in use.
    cam->perspective(60, 800, 0, 1, 1000);
    EXPECT_EQ(cam->aspect, 0.0f);
    expectMatrix(cam->projectionMatrix(), std::vector<float>(good.m, good.m + 16));
    cam->ortho(0, 600, 1, 1000);
    expectMatrix(cam->projectionMatrix(), std::vector<float>(good.m, good.m + 16));
    cam->ortho(800, 0, 1, 1000);
    expectMatrix(cam->projectionMatrix(), std::vector<float>(good.m, good.m + 16));
    // A real size builds again.
    cam->ortho(800, 600, 1, 1001);
    // 2/800 for the width and -1/(1001 - 1) for the depth show that the zero sizes left nothing
    // behind that blocks a later rebuild.
    EXPECT_NEAR(cam->projectionMatrix().m[0], 2.0f / 800, kEps);
    EXPECT_NEAR(cam->projectionMatrix().m[10], -1.0f / 1000, kEps);
}

TEST(Camera, GlobalCamerasAndRenderCamera)
{
    EXPECT_NE(&QXCamera::sceneCamera(), &QXCamera::uiCamera());
    EXPECT_NE(&QXCamera::uiCamera(), &QXCamera::screenCamera());
    QXCamera::setUIPass(true);
    EXPECT_EQ(&QXCamera::getRenderCamera(), &QXCamera::uiCamera());
    // With both flags on, the screen pass wins over the UI pass. Both are cleared below because
    // other tests expect the scene camera.
    QXCamera::setScreenPass(true);
    EXPECT_EQ(&QXCamera::getRenderCamera(), &QXCamera::screenCamera());
    QXCamera::setScreenPass(false);
    QXCamera::setUIPass(false);
    EXPECT_EQ(&QXCamera::getRenderCamera(), &QXCamera::sceneCamera());
}

TEST(Frustum, PerspectiveCulling)
{
    auto cam = frontCamera();
    cam->buildFrustum();
    const QXFrustum& f = cam->frustum;
    // At y = 0 the depth is 100, so half the visible height is 100 * tan(30) = 57.7 and half the
    // width 4/3 of that, 77. Hence z = 50 is seen and z = 80 is not. Along the axis, y = 890 is
    // 990 deep and inside the far limit of 1000, while y = -101 lies behind the eye.
    struct Case {
        QXVector3 p;
        bool visible;
    } points[] = {
        {{0, 0, 0}, true},     {{0, 500, 0}, true},  {{0, 890, 0}, true},   {{0, -101, 0}, false},
        {{0, 1200, 0}, false}, {{200, 0, 0}, false}, {{-200, 0, 0}, false}, {{50, 0, 0}, true},
        {{0, 0, 50}, true},    {{0, 0, 80}, false},  {{0, 0, -80}, false},
    };
    for (const Case& c : points)
        EXPECT_EQ(f.intersectVec(c.p), c.visible) << c.p.x << "," << c.p.y << "," << c.p.z;

    // A sphere just outside the right side, then grown to reach into it.
    EXPECT_FALSE(f.intersectBall(QXVector3(120, 0, 0), 10));
    // The centre is 43 past the edge at x = 77, which is about 34 measured at right angles to the
    // slanted side: more than a radius of 10, less than 40.
    EXPECT_TRUE(f.intersectBall(QXVector3(120, 0, 0), 40));

    QXBoundBox bb;
    bb.setBox([] {
        QXAxisBox b;
        b.mergePos(-5, -5, -5);
        b.mergePos(5, 5, 5);
        return b;
    }());
    EXPECT_TRUE(f.intersectBBox(bb));
    QXMatrix3D away;
    away.translation(0, 0, 500);
    bb.transform(away);
    EXPECT_FALSE(f.intersectBBox(bb));
    EXPECT_FLOAT_EQ(QXBoundBox::sCenter.z, 500);

    QXAxisBox ab;
    // A box into which nothing was merged intersects nothing.
    EXPECT_FALSE(f.intersectABox(ab));
    ab.mergePos(60, 0, 0);
    ab.mergePos(300, 10, 10);
    EXPECT_TRUE(f.intersectABox(ab));
    // Merging only grows a box, so without the reset it would still begin at x = 60, inside the
    // view. Beginning at 100 it lies outside: even at y = 10 half the width is only about 85.
    ab.reset();
    ab.mergePos(100, 0, 0);
    ab.mergePos(300, 10, 10);
    EXPECT_FALSE(f.intersectABox(ab));
}

TEST(Frustum, OrthographicBoxAndPlaneAccess)
{
    QXCamera cam;
    cam.ortho(200, 100, 1, 500);
    cam.lookAt(0, -100, 0, 0, 0, 0);
    cam.buildFrustum();
    QXFrustum& f = cam.frustum;
    // Normals point outwards, so inside is the negative side. In order the planes are near, far,
    // left, right, top and bottom. Near is at y = -100 + 1 = -99 and far at -100 + 500 = 400, and
    // the sides are half of 200 and of 100.
    const struct {
        int plane;
        QXVector3 normal;
        float d;
    } expected[] = {
        {0, {0, -1, 0}, -99}, {1, {0, 1, 0}, -400}, {2, {-1, 0, 0}, -100},
        {3, {1, 0, 0}, -100}, {4, {0, 0, 1}, -50},  {5, {0, 0, -1}, -50},
    };
    for (const auto& e : expected) {
        QXPlane* p = f.plane(e.plane);
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->normal.x, e.normal.x, kEps) << e.plane;
        EXPECT_NEAR(p->normal.y, e.normal.y, kEps) << e.plane;
        EXPECT_NEAR(p->normal.z, e.normal.z, kEps) << e.plane;
        EXPECT_NEAR(p->d, e.d, 1e-2f) << e.plane;
    }
    EXPECT_EQ(f.plane(6), nullptr);
    EXPECT_EQ(f.plane(-1), nullptr);
    // A sphere touching the right plane from outside within the tolerance.
    EXPECT_TRUE(f.intersectBall(QXVector3(105.0005f, 0, 0), 5));
    EXPECT_FALSE(f.intersectBall(QXVector3(105.01f, 0, 0), 5));

    // Each plane lies on its face of the box; with the near face at the top
    // (the handedness an inverted view-projection gives) inside is visible.
    QXBoundBox bb;
    bb.setBox([] {
        QXAxisBox b;
        b.mergePos(0, 0, 0);
        b.mergePos(10, 10, 10);
        return b;
    }());
    QXFrustum boxFrustum;
    boxFrustum.buildWithBox(bb);
    // Row i lists the four box corners that have to lie on plane i.
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}, {2, 3, 6, 7}, {0, 1, 4, 5}};
    for (int i = 0; i < 6; ++i) {
        for (int k : faces[i])
            EXPECT_TRUE(boxFrustum.plane(i)->containPoint(bb.corner(k))) << i << " " << k;
    }
    // Maps z to 10 - z. The box fills the same space, but its near and far corners trade places,
    // which turns the plane normals outwards.
    QXMatrix3D mirror;
    mirror.scale(1, 1, -1);
    mirror.appendTranslation(0, 0, 10);
    bb.transform(mirror);
    boxFrustum.buildWithBox(bb);
    EXPECT_TRUE(boxFrustum.intersectVec(QXVector3(5, 5, 5)));
    EXPECT_FALSE(boxFrustum.intersectVec(QXVector3(15, 5, 5)));
    EXPECT_FALSE(boxFrustum.intersectVec(QXVector3(5, 5, -1)));
    EXPECT_FALSE(boxFrustum.intersectVec(QXVector3(5, 11, 5)));
    // A cleared frustum culls nothing, so even a far point passes.
    boxFrustum.clear();
    EXPECT_TRUE(boxFrustum.intersectVec(QXVector3(1e6f, 0, 0)));
}

TEST(Projection, ScreenPositionAndMouseRay)
{
    auto cam = frontCamera();
    // The camera looks straight at the origin, so it lands in the middle of the 800 x 600 stage.
    QXPoint* p = QXProjection::getScreenPosition(*cam, 800, 600, 0, 0, 0);
    ASSERT_EQ(p, &QXProjection::sScreenPoint);
    EXPECT_NEAR(p->x, 400, 1e-2f);
    EXPECT_NEAR(p->y, 300, 1e-2f);
    // Up in the world is up on the stage (smaller y); right is right.
    QXPoint q;
    ASSERT_EQ(QXProjection::getScreenPosition(*cam, 800, 600, 10, 0, 10, &q), &q);
    EXPECT_GT(q.x, 400);
    EXPECT_LT(q.y, 300);
    // The eye is at y = -100 looking along +y, so this point is behind it and has no screen
    // position.
    EXPECT_EQ(QXProjection::getScreenPosition(*cam, 800, 600, 0, -300, 0), nullptr);

    QXRay* ray = QXProjection::getMouseRay(*cam, 800, 600, 400, 300);
    ASSERT_EQ(ray, &QXProjection::sMouseRay);
    EXPECT_NEAR(ray->orig.y, -100, kEps);
    EXPECT_NEAR(ray->dir.x, 0, kEps);
    EXPECT_NEAR(ray->dir.y, 1, kEps);
    // The ray through a projected point leads back to that point.
    QXRay through;
    QXProjection::getMouseRay(*cam, 800, 600, q.x, q.y, &through);
    // The distance from the eye (0, -100, 0) to the projected point (10, 0, 10). The direction has
    // unit length, so going this far along the ray must arrive at the point.
    const float len = std::sqrt(10.0f * 10.0f + 100.0f * 100.0f + 10.0f * 10.0f);
    EXPECT_NEAR(through.orig.x + through.dir.x * len, 10, 1e-2f);
    EXPECT_NEAR(through.orig.z + through.dir.z * len, 10, 1e-2f);
    EXPECT_FLOAT_EQ(through.result.w, 0);

    QXCamera ortho;
    ortho.ortho(200, 100, 1, 500);
    ortho.lookAt(0, -100, 0, 0, 0, 0);
    QXRay o;
    // Stage corner (800, 0) is the top right, half of 200 by 100 from the axis. Orthographic rays
    // run parallel, so the ray starts on the near plane at y = -99 instead of at the eye.
    QXProjection::getMouseRay(ortho, 800, 600, 800, 0, &o);
    EXPECT_NEAR(o.orig.x, 100, 1e-3f);
    EXPECT_NEAR(o.orig.z, 50, 1e-3f);
    EXPECT_NEAR(o.orig.y, -99, 1e-3f);
    EXPECT_NEAR(o.dir.y, 1, kEps);
}
