// Picking the 3D objects of a display tree with a ray: topmost first, the
// visibility and touch rules, the type filters and the list of every hit.

#include <gtest/gtest.h>

#include "core/QXObjectVector.h"
#include "core/QXRay.h"
#include "core/QXTypeVector.h"
#include "core/QXVector4.h"
#include "display/QXDisplayContainer.h"
#include "model/QXMovable.h"
#include "model/QXObj3D.h"
#include "model/QXRayPick.h"

namespace {

// Boxes stacked along y; the ray comes from y = -10 along +y and passes
// through all of them. Picking uses the world corners of the last frame:
// here they are made at once, with the identity as world matrix.
void place(QXObj3D& object, float nearY)
{
    object.getAxisBox().setValue(QXVector3(-1, nearY, -1), QXVector3(1, nearY + 1, 1));
    object.getBoundBox().transformBox(object.getAxisBox(), object.getWorldMatrix());
}

class RayPickTest : public ::testing::Test {
protected:
    RayPickTest()
    {
        ray.orig.setVal(0, -10, 0);
        ray.dir.setVal(0, 1, 0);
        place(first, 0);
        place(second, 4);
        place(nested, 8);
        root.addChild(&first);
        root.addChild(&second);
        first.addChild(&nested);
    }

    QXObj3D* pick(const QXTypeVector* skip = nullptr, const QXTypeVector* only = nullptr,
                  QXObjectVector* results = nullptr)
    {
        return QXRayPick::intersectRay(&root, &ray, &hit, skip, only, results);
    }

    QXDisplayContainer root;
    QXObj3D first;
    QXMovable second;
    QXObj3D nested;
    QXRay ray;
    QXVector4 hit;
};

TEST_F(RayPickTest, TopmostFirstThenVisibilityAndTouch)
{
    EXPECT_EQ(pick(), &second) << "the last child is on top";
    EXPECT_GE(hit.x, 14.0f) << "distance to the second box";
    EXPECT_LE(hit.x, 15.0f);
    second.setVisible(false);
    EXPECT_EQ(pick(), &nested) << "a child is tried before its parent";
    EXPECT_GE(hit.x, 18.0f);
    EXPECT_LE(hit.x, 19.0f);
    nested.setTouchable(false);
    EXPECT_EQ(pick(), &first);
    first.setTouchable(false);
    EXPECT_EQ(pick(), nullptr);
    first.setTouchable(true);
    nested.setTouchable(true);
    first.setVisible(false);
    EXPECT_EQ(pick(), nullptr) << "an invisible object hides its children";
    ray.dir.setVal(0, -1, 0);
    first.setVisible(true);
    second.setVisible(true);
    EXPECT_EQ(pick(), nullptr) << "nothing behind the ray's origin";
}

TEST_F(RayPickTest, TypeFiltersAndTheListOfEveryHit)
{
    QXTypeVector movables;
    movables.push(&QXMovable::sType);
    EXPECT_EQ(pick(&movables), &nested) << "movables skipped";
    EXPECT_EQ(pick(nullptr, &movables), &second) << "only movables";
    QXTypeVector objects;
    objects.push(&QXObj3D::sType);
    EXPECT_EQ(pick(&objects), nullptr) << "a movable is a 3D object too";

    QXObjectVector results;
    EXPECT_EQ(pick(nullptr, nullptr, &results), nullptr);
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results.get(0), &second);
    EXPECT_EQ(results.get(1), &nested);
    EXPECT_EQ(results.get(2), &first);
    EXPECT_EQ(QXRayPick::intersectRay(nullptr, &ray, &hit), nullptr);
    EXPECT_EQ(QXRayPick::intersectRay(&root, &ray, nullptr), nullptr);
}

}  // namespace
