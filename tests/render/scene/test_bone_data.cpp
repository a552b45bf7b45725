// Per-frame bone data: the skin rows, the cross-fade after an animation
// switch, the skin cache by skeleton, and the per-vertex flow coordinates and
// tangents.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/QXObject.h"
#include "render/scene/QXBoneBlend.h"
#include "render/scene/QXSkinCache.h"

// Row r of the skin rows takes elements r, r+4, r+8 and r+12 of the matrix, so row 0 is 0, 4, 8,
// 12 and the translation (12, 13, 14) ends each row. Elements 3, 7, 11 and 15 are left out.
TEST(BoneDataTest, SkinRowsAreTheMatrixColumnsAndAMissingBoneIsZero)
{
    QXMatrix3D m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = static_cast<float>(i);
    float rows[12];
    QXBoneBlend::writeSkinRows(&m, rows);
    const float expected[12] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(rows[i], expected[i]) << i;
    // The array still holds the rows from above, so a null matrix has to overwrite all twelve
    // floats with zeros, not merely return.
    QXBoneBlend::writeSkinRows(nullptr, rows);
    for (float value : rows)
        EXPECT_EQ(value, 0.0f);
}

TEST(BoneDataTest, TheCrossFadeRunsFor150MillisecondsFromTheOldPoseToTheNew)
{
    float t = -1.0f;
    // The arguments are the current time, the switch time and the resulting weight of the new
    // pose: 1149 - 1000 = 149 ms gives 149/150.
    ASSERT_TRUE(QXBoneBlend::crossFade(1149.0, 1000.0, &t));
    const std::vector<float> oldPose(12, 1.0f);
    const std::vector<float> newPose(12, 2.0f);
    std::vector<float> out(12, 0.0f);
    QXBoneBlend::blend(oldPose, newPose, t, &out);
    EXPECT_NEAR(out[0], 1.0f + 149.0f / 150.0f, 1e-5f) << "149/150 of the new pose at 149 ms";
    EXPECT_NEAR(out[11], out[0], 1e-6f);
    EXPECT_FALSE(QXBoneBlend::crossFade(1150.0, 1000.0, &t)) << "over at 150 ms";
    // At the very moment of the switch the fade is already running, with weight 0, so the old pose
    // shows in full.
    ASSERT_TRUE(QXBoneBlend::crossFade(1000.0, 1000.0, &t));
    EXPECT_EQ(t, 0.0f);

    QXMatrix3D a, b, blended;
    b.translation(10.0f, 0.0f, 0.0f);
    // Matrices blend element by element: the x translation goes from 0 to 10, a quarter of which
    // is 2.5, while the diagonal is 1 in both and stays 1.
    QXBoneBlend::blend(a, b, 0.25f, &blended);
    EXPECT_FLOAT_EQ(blended.m[12], 2.5f);
    EXPECT_FLOAT_EQ(blended.m[0], 1.0f);
}

TEST(BoneDataTest, SkinArraysAreSharedPerSkeletonAndFrameAndGoWithTheirSkeleton)
{
    QXSkinCache cache;
    auto skeleton = std::make_unique<QXObject>();
    std::vector<float>* first = cache.frame(skeleton.get(), 2, 3);
    ASSERT_NE(first, nullptr);
    // Filled so that contents left over from this skeleton would show in the emptiness check at
    // the end.
    first->assign(12, 7.0f);
    EXPECT_EQ(cache.frame(skeleton.get(), 2, 3), first);
    // With three frames the valid indices are 0 to 2. A refused request returns null and adds no
    // skeleton to the count.
    EXPECT_EQ(cache.frame(skeleton.get(), 3, 3), nullptr);
    EXPECT_EQ(cache.frame(skeleton.get(), -1, 3), nullptr);
    EXPECT_EQ(cache.frame(nullptr, 0, 3), nullptr);
    EXPECT_EQ(cache.skeletonCount(), 1);

    skeleton.reset();
    EXPECT_EQ(cache.skeletonCount(), 0) << "a deleted skeleton's arrays go";
    // The new object may land at the address just freed, so the same frame is requested to show
    // that the address alone does not bring back the old array.
    auto next = std::make_unique<QXObject>();
    std::vector<float>* fresh = cache.frame(next.get(), 2, 3);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->empty()) << "a new skeleton never sees another one's arrays";
}

// The cache keeps kFrameSlots poses: asking for another empties the least
// recently used one, a deleted skeleton's slot going first, and what it
// holds stays the same whatever the frame count.
TEST(BoneDataTest, SkinCacheKeepsTheMostRecentlyUsedPoses)
{
    constexpr int kSlots = QXSkinCache::kFrameSlots;
    QXSkinCache cache;
    auto skeleton = std::make_unique<QXObject>();
    // Returns true when the pose was not held and had to be filled. The lookup itself counts as a
    // use, so calling this also changes which pose goes next.
    auto fill = [&](QXObject* owner, int frame, int frameCount) {
        std::vector<float>* rows = cache.frame(owner, frame, frameCount);
        const bool wasEmpty = rows && rows->empty();
        if (wasEmpty)
            rows->assign(12, static_cast<float>(frame));
        return wasEmpty;
    };
    for (int frame = 0; frame < kSlots; ++frame)
        ASSERT_TRUE(fill(skeleton.get(), frame, 1 << 30)) << frame;
    // Frame 0 used again: frame 1 is now the oldest and goes for a new pose.
    EXPECT_FALSE(fill(skeleton.get(), 0, 1 << 30));
    EXPECT_TRUE(fill(skeleton.get(), 1000, 1 << 30));
    struct Case {
        int frame;
        bool kept;
    };
    // Frame 1 comes last because asking for a pose that is gone takes a slot from another one,
    // which could be one still to be checked.
    for (const Case& c : {Case{0, true}, Case{2, true}, Case{1000, true}, Case{1, false}}) {
        std::vector<float>* rows = cache.frame(skeleton.get(), c.frame, 1 << 30);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(!rows->empty(), c.kept) << c.frame;
        if (c.kept)
            EXPECT_EQ((*rows)[0], static_cast<float>(c.frame)) << c.frame;
        else
            rows->assign(12, static_cast<float>(c.frame));
    }
    // However many frames are asked for, the arrays stay the slots'.
    for (int frame = 0; frame < 1000; ++frame)
        fill(skeleton.get(), frame * 997, 1 << 30);
    EXPECT_EQ(cache.heldFloats(), static_cast<size_t>(12 * kSlots));

    // A deleted skeleton's slot is taken before any pose still in use.
    auto other = std::make_unique<QXObject>();
    ASSERT_TRUE(fill(other.get(), 5, 10));
    // This lookup only finds the pose held because it is among the newest from the loop above,
    // whose last frame was 999 * 997.
    std::vector<float>* live = cache.frame(skeleton.get(), 998 * 997, 1 << 30);
    ASSERT_FALSE(live->empty());
    EXPECT_EQ(cache.skeletonCount(), 2);
    other.reset();
    EXPECT_EQ(cache.skeletonCount(), 1);
    auto third = std::make_unique<QXObject>();
    ASSERT_TRUE(fill(third.get(), 5, 10));
    // The three newest poses of the first skeleton are all still there.
    for (int frame : {997, 998, 999})
        EXPECT_FALSE(fill(skeleton.get(), frame * 997, 1 << 30)) << frame;
}

TEST(BoneDataTest, FlowCoordinatesRunOnceAroundAndDownTheBox)
{
    struct Case {
        float x, y, around;
    };
    // The value is the angle from +x as a share of half a turn, the same on both sides of the
    // axis: (-5, 5) lies at 135 degrees, giving 135/180 = 0.75. Points just either side of +x
    // therefore both stay near 0.
    const Case cases[] = {
        {5, 0, 0}, {-5, 0, 1}, {0, 5, 0.5f}, {0, -5, 0.5f}, {5, 0.001f, 0}, {5, -0.001f, 0}, {-5, 5, 0.75f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(QXBoneBlend::flowAround(c.x, c.y), c.around, 1e-3f) << c.x << ", " << c.y;
    EXPECT_FLOAT_EQ(QXBoneBlend::flowHeight(0.0f, 0.0f, 10.0f), 1.0f);
    EXPECT_FLOAT_EQ(QXBoneBlend::flowHeight(10.0f, 0.0f, 10.0f), 0.0f);
    EXPECT_FLOAT_EQ(QXBoneBlend::flowHeight(2.5f, 0.0f, 10.0f), 0.75f);
    // A box without height would divide by zero, so the result is a fixed 0.
    EXPECT_EQ(QXBoneBlend::flowHeight(3.0f, 3.0f, 3.0f), 0.0f);
}

TEST(BoneDataTest, TangentsAreTheNormalCrossZ)
{
    struct Case {
        QXVector3 normal, tangent;
    };
    // The cross product with z is (y, -x, 0) and is not normalized, so (0, 2, 0) gives length 2.
    // It vanishes for a vertical normal: straight up gets +x instead, straight down keeps the zero
    // vector.
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}},
        {{0, 0, -1}, {0, 0, 0}},
        {{1, 0, 0}, {0, -1, 0}},
        {{0, 2, 0}, {2, 0, 0}},
    };
    for (const Case& c : cases) {
        const QXVector3 t = QXBoneBlend::tangent(c.normal);
        EXPECT_FLOAT_EQ(t.x, c.tangent.x);
        EXPECT_FLOAT_EQ(t.y, c.tangent.y);
        EXPECT_FLOAT_EQ(t.z, c.tangent.z);
    }
}
