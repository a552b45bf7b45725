#include "tests/model/ModelTestSupport.h"

#include <cmath>
#include <cstring>

#include "ModelFixtures.h"
#include "core/QXDisposePool.h"
#include "core/QXMatrix3D.h"
#include "core/QXObjEvent.h"
#include "core/QXWeakRef.h"
#include "model/QXBoneTrack.h"
#include "model/QXSkeleton.h"

using namespace model_test;

namespace {

bool readWhole(QXSkeleton& skeleton, const std::string& data)
{
    if (!skeleton.readHeader(bytesOf(data), "m/armhero.skeleton", ""))
        return false;
    for (int i = 0; i < 1000 && !skeleton.isLoaded(); ++i)
        skeleton.loadStep();
    return skeleton.isLoaded();
}

// A point as a row vector times the matrix.
void transformPoint(const QXMatrix3D& m, const float in[3], float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = in[0] * m.m[c] + in[1] * m.m[4 + c] + in[2] * m.m[8 + c] + m.m[12 + c];
}

}  // namespace

TEST(SkeletonFiles, BonesFramesAndNamesOfTheArm)
{
    QXSkeleton skeleton;
    ASSERT_TRUE(readWhole(skeleton, modelfix::writeSkeleton(modelfix::armSkeleton())));
    ASSERT_EQ(skeleton.bones.size(), 4u);
    EXPECT_EQ(skeleton.frameCount, modelfix::kArmFrames);
    // "link." is dropped from the name; the bone with no frames is three
    // fields long and the next record still reads.
    EXPECT_EQ(skeleton.bones[1]->name, "elbow");
    EXPECT_EQ(skeleton.getBone("elbow"), skeleton.bones[1]);
    EXPECT_EQ(skeleton.bones[3]->name, "tip");
    EXPECT_EQ(skeleton.bones[3]->frameCount, 0u);
    EXPECT_EQ(skeleton.bones[3]->getFrameMatrix(0), nullptr);
    EXPECT_EQ(skeleton.bones[2]->frameInts[7], 70);
    EXPECT_EQ(skeleton.bones[1]->getFrameMatrix(modelfix::kArmFrames), nullptr);
}

// The elbow is stored as positions and quaternions, its copy "elbow.grid"
// as twelve floats a frame: both give the same matrix, which turns the tip
// of the arm about the elbow.
TEST(SkeletonFiles, QuaternionAndTwelveFloatFormsGiveTheSameStableMatrix)
{
    QXSkeleton skeleton;
    ASSERT_TRUE(readWhole(skeleton, modelfix::writeSkeleton(modelfix::armSkeleton())));
    const QXBoneTrack* elbow = skeleton.getBone("elbow");
    const QXBoneTrack* grid = skeleton.getBone("elbow.grid");
    ASSERT_TRUE(elbow && grid);
    for (uint32_t frame : {0u, 3u, 10u, 27u, 40u}) {
        const QXMatrix3D* q = elbow->getFrameMatrix(frame);
        const QXMatrix3D* g = grid->getFrameMatrix(frame);
        ASSERT_TRUE(q && g) << frame;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(q->m[i], g->m[i], 1e-5) << "frame " << frame << " element " << i;
        EXPECT_EQ(elbow->getFrameMatrix(frame), q) << "built once";
    }
    // Frame 10: a turn of 60 degrees about the Z axis through the elbow at
    // (1, 0, z); the elbow stays, the tip one unit further swings round it.
    for (const QXBoneTrack* bone : {elbow, grid}) {
        const float joint[3] = {1, 0, 1}, tip[3] = {2, 0, 1};
        float moved[3];
        transformPoint(*bone->getFrameMatrix(10), joint, moved);
        EXPECT_NEAR(moved[0], 1.0f, 1e-5);
        EXPECT_NEAR(moved[1], 0.0f, 1e-5);
        transformPoint(*bone->getFrameMatrix(10), tip, moved);
        EXPECT_NEAR(moved[0], 1.5f, 1e-5);
        EXPECT_NEAR(std::fabs(moved[1]), std::sqrt(3.0f) / 2, 1e-5);
        EXPECT_NEAR(moved[2], 1.0f, 1e-5);
    }
}

TEST(SkeletonFiles, DamagedSkeletonsAreRefused)
{
    using modelfix::Skeleton;
    struct Case {
        const char* what;
        std::function<void(Skeleton&)> damage;
    };
    const Case cases[] = {
        {"more bones than written", [](Skeleton& s) { s.boneCountOverride = 5; }},
        {"frame count past the data", [](Skeleton& s) { s.bones[0].frameCount = 0x10000000; }},
        {"negative frame count", [](Skeleton& s) { s.bones[0].frameCount = -1; }},
        {"frames claimed by a record that carries none",
         [](Skeleton& s) {
             modelfix::Bone claims;
             claims.name = "claims";
             claims.frameCount = 2000000000;
             s.bones.insert(s.bones.begin(), claims);
         }},
        {"point count that overflows",
         [](Skeleton& s) {
             s.bones[2].pointCount = 0x7fffffff;
             s.bones[2].vertexFrames = {1, 2, 3};
         }},
        {"wrong magic", [](Skeleton& s) { s.magic = "SKELETON_FILX"; }},
        {"old version", [](Skeleton& s) { s.version = 1; }},
    };
    for (const Case& c : cases) {
        Skeleton damaged = modelfix::armSkeleton();
        c.damage(damaged);
        QXSkeleton skeleton;
        EXPECT_FALSE(readWhole(skeleton, modelfix::writeSkeleton(damaged))) << c.what;
        EXPECT_FALSE(skeleton.getLoadError().empty()) << c.what;
        EXPECT_TRUE(skeleton.bones.empty()) << c.what;
    }
    const std::string whole = modelfix::writeSkeleton(modelfix::armSkeleton());
    for (size_t cut = 0; cut < whole.size(); cut += 13) {
        QXSkeleton skeleton;
        EXPECT_FALSE(readWhole(skeleton, whole.substr(0, cut))) << cut;
    }
}

// A skeleton's dispose drops its bone data only: the skeleton is not queued
// for deletion at the end of the frame (the asset queue deletes it, and
// movables may still hold it until then) and its listeners stay.
TEST(SkeletonFiles, DisposeDropsTheBonesButNeitherQueuesTheSkeletonNorItsListeners)
{
    ModelEngine engine;
    auto* skeleton = new QXSkeleton();
    QXWeakRef<QXSkeleton> alive(skeleton);
    ASSERT_TRUE(readWhole(*skeleton, modelfix::writeSkeleton(modelfix::armSkeleton())));
    Counter loaded;
    skeleton->addEventListener(QXObjEvent::OBJ_LOADED, loaded.fn());
    engine.frame();
    ASSERT_TRUE(skeleton->hasEventListener(QXObjEvent::OBJ_LOADED));
    skeleton->dispose();
    engine.frames(3);
    QXDisposePool::instance()->deleteCurrent();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(skeleton->bones.empty());
    EXPECT_EQ(skeleton->getBone("elbow"), nullptr);
    EXPECT_TRUE(skeleton->hasEventListener(QXObjEvent::OBJ_LOADED));
    delete skeleton;
}
