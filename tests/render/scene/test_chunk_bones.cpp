// What a chunk hands the passes besides its own buffers: skin arrays and
// bone matrices (cached, cross-faded), vertex-animated positions and the
// derived streams, on fixture skeletons over the null device.
#include "tests/render/scene/MeshDrawSupport.h"

#include "ModelFixtures.h"
#include "model/QXBoneTrack.h"
#include "model/QXChunk.h"
#include "render/null/NullVertexBuffer.h"
#include "render/scene/QXChunkBones.h"
#include "render/scene/QXSkinCache.h"
#include "tests/support/PeakLiveBytes.h"

using namespace mesh_draw_test;

namespace {

class ChunkBonesTest : public testing::Test {
protected:
    void SetUp() override
    {
        QXContext::instance = &context;
        ASSERT_TRUE(readWhole(skeleton, modelfix::writeSkeleton(modelfix::armSkeleton()), "m/armhero.skeleton"));
    }
    void TearDown() override { QXContext::instance = nullptr; }

    static std::vector<float> dataOf(QXVertexBuffer* buffer)
    {
        auto* kept = dynamic_cast<NullVertexBuffer*>(buffer);
        return kept ? kept->getData() : std::vector<float>();
    }

    NullContext context{8, 8};
    QXSkeleton skeleton;
};

// A chunk of three vertices with the given palette.
std::unique_ptr<QXChunk> triangle(const std::string& name, std::vector<uint32_t> palette)
{
    auto chunk = std::make_unique<QXChunk>();
    chunk->name = name;
    chunk->vertexCount = 3;
    chunk->indexCount = 3;
    chunk->positions = {5, 0, 1, -5, 0, 3, 0, 5, 2};
    chunk->normals = {0, 0, 1, 0, 0, -1, 1, 0, 0};
    chunk->uv = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    chunk->indices = {0, 1, 2};
    chunk->palette = std::move(palette);
    return chunk;
}

}  // namespace

TEST_F(ChunkBonesTest, SkinnedOnlyWithOneTo32PaletteEntriesAndNoMovingBoneOfItsName)
{
    EXPECT_TRUE(QXChunkBones::isSkinnable(triangle("arm", {0, 1}).get(), &skeleton));
    EXPECT_FALSE(QXChunkBones::isSkinnable(triangle("arm", {}).get(), &skeleton));
    EXPECT_TRUE(QXChunkBones::isSkinnable(triangle("arm", std::vector<uint32_t>(32, 0)).get(), &skeleton));
    EXPECT_FALSE(QXChunkBones::isSkinnable(triangle("arm", std::vector<uint32_t>(33, 0)).get(), &skeleton));
    EXPECT_FALSE(QXChunkBones::isSkinnable(triangle("arm", {0}).get(), nullptr));
    // Named like a moving bone: carried rigidly by it.
    auto elbow = triangle("elbow", {0});
    EXPECT_FALSE(QXChunkBones::isSkinnable(elbow.get(), &skeleton));
    EXPECT_EQ(QXChunkBones::getBoneMatrix(elbow.get(), &skeleton, 12), skeleton.getBone("elbow")->getFrameMatrix(12));
    // A bone without frames does not move the chunk.
    EXPECT_TRUE(QXChunkBones::isSkinnable(triangle("tip", {0}).get(), &skeleton));
    EXPECT_EQ(QXChunkBones::getBoneMatrix(elbow.get(), &skeleton, modelfix::kArmFrames), nullptr);
}

TEST_F(ChunkBonesTest, SkinArraysAreBuiltOnceAndSnapToAPoseNearTheFadeEnds)
{
    auto chunk = triangle("arm", {0, 1});
    const std::vector<float>* first = QXChunkBones::getSkinMatrices(chunk.get(), &skeleton, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), 24u);
    EXPECT_EQ(QXChunkBones::getSkinMatrices(chunk.get(), &skeleton, 0), first);
    EXPECT_EQ(QXChunkBones::getSkinMatrices(chunk.get(), &skeleton, modelfix::kArmFrames), nullptr);

    const std::vector<float>* second = QXChunkBones::getSkinMatrices(chunk.get(), &skeleton, 30);
    std::vector<float> out;
    EXPECT_EQ(QXChunkBones::getBlendedSkinMatrices(chunk.get(), &skeleton, 0, &skeleton, 30, 0.0005f, &out), first);
    EXPECT_EQ(QXChunkBones::getBlendedSkinMatrices(chunk.get(), &skeleton, 0, &skeleton, 30, 0.9995f, &out), second);
    ASSERT_EQ(QXChunkBones::getBlendedSkinMatrices(chunk.get(), &skeleton, 0, &skeleton, 30, 149.0f / 150.0f, &out),
              &out);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], (*first)[i] / 150.0f + (*second)[i] * 149.0f / 150.0f, 1e-5f);
}

TEST_F(ChunkBonesTest, ADeletedChunkTakesItsSkinArraysWithIt)
{
    auto chunk = triangle("arm", {0, 1});
    const int before = QXChunkBones::cachedChunkCount();
    ASSERT_NE(QXChunkBones::getSkinMatrices(chunk.get(), &skeleton, 3), nullptr);
    EXPECT_EQ(QXChunkBones::cachedChunkCount(), before + 1);
    chunk.reset();
    EXPECT_EQ(QXChunkBones::cachedChunkCount(), before);
    // A new chunk, possibly at the same address, with another palette, gets
    // arrays of its own size.
    auto other = triangle("arm", {1});
    const std::vector<float>* rows = QXChunkBones::getSkinMatrices(other.get(), &skeleton, 3);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->size(), 12u);
}

// A skeleton's frame count sizes nothing a drawn chunk keeps: a skeleton of
// 262,144 frames (one bone of frame numbers, 1 MB) shown on 16 chunks for 15
// frames once held 100 MB, a slot per frame and chunk.
TEST_F(ChunkBonesTest, SkinArraysKeptForDrawnChunksDoNotGrowWithTheSkeletonsFrames)
{
    if (!PeakLiveBytes::measured())
        GTEST_SKIP() << "no live-byte or resident measure in this build";
    constexpr size_t kChunks = 16;
    std::vector<std::unique_ptr<QXChunk>> chunks;
    for (size_t i = 0; i < kChunks; ++i)
        chunks.push_back(triangle("arm", std::vector<uint32_t>(32, 0)));
    // What the arrays themselves may take: every slot of every chunk filled
    // with the largest palette, with room for the cache's own records.
    constexpr size_t kBudget = 2 * kChunks * QXSkinCache::kFrameSlots * 32 * 12 * sizeof(float) + (256 << 10);
    for (int32_t frames : {4096, 262144}) {
        modelfix::Skeleton description;
        modelfix::Bone numbered;
        numbered.name = "count";
        numbered.frameCount = frames;
        numbered.hasFrameInts = true;
        numbered.frameInts.resize(static_cast<size_t>(frames));
        description.bones.push_back(numbered);
        QXSkeleton counted;
        ASSERT_TRUE(readWhole(counted, modelfix::writeSkeleton(description), "m/count.skeleton"));
        ASSERT_EQ(counted.frameCount, frames);

        PeakLiveBytes::reset();
        for (int frame = 0; frame < 15; ++frame) {
            for (const auto& chunk : chunks)
                ASSERT_NE(QXChunkBones::getSkinMatrices(chunk.get(), &counted, frame), nullptr) << frame;
        }
        EXPECT_LT(PeakLiveBytes::get(), kBudget) << frames << " frames";
    }
}

// A chunk answers from the few poses it keeps; one it let go is built
// again the same, and a pose it still holds is the same array.
TEST_F(ChunkBonesTest, APoseLetGoIsBuiltAgainTheSame)
{
    auto chunk = triangle("arm", {0, 1});
    const std::vector<float> first = *QXChunkBones::getSkinMatrices(chunk.get(), &skeleton, 3);
    for (int frame = 10; frame < 10 + 2 * QXSkinCache::kFrameSlots; ++frame)
        ASSERT_NE(QXChunkBones::getSkinMatrices(chunk.get(), &skeleton, frame), nullptr);
    const std::vector<float>* again = QXChunkBones::getSkinMatrices(chunk.get(), &skeleton, 3);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(*again, first);
    EXPECT_EQ(QXChunkBones::getSkinMatrices(chunk.get(), &skeleton, 3), again);
    std::vector<float> built;
    EXPECT_EQ(QXChunkBones::buildSkinMatrices(chunk.get(), &skeleton, 3, &built), &built);
    EXPECT_EQ(built, first);
    EXPECT_EQ(QXChunkBones::buildSkinMatrices(chunk.get(), &skeleton, modelfix::kArmFrames, &built), nullptr);
}

TEST_F(ChunkBonesTest, DerivedStreamsHoldUvIndexFlowAndTangents)
{
    auto chunk = triangle("arm", {});
    EXPECT_EQ(dataOf(QXChunkBones::getEffectUVBuffer(chunk.get())),
              (std::vector<float>{0.1f, 0.2f, 0, 0.3f, 0.4f, 1, 0.5f, 0.6f, 2}));
    QXAxisBox box;
    box.setValue(QXVector3(-5, -5, 1), QXVector3(5, 5, 3));
    const std::vector<float> flow = dataOf(QXChunkBones::getFlowUVBuffer(chunk.get(), box));
    ASSERT_EQ(flow.size(), 12u);
    EXPECT_FLOAT_EQ(flow[2], 0.0f);  // (5, 0): the +x side
    EXPECT_FLOAT_EQ(flow[3], 1.0f);  // bottom of the box
    EXPECT_FLOAT_EQ(flow[6], 1.0f);  // (-5, 0): the far side
    EXPECT_FLOAT_EQ(flow[7], 0.0f);  // top
    EXPECT_FLOAT_EQ(flow[10], 0.5f);
    EXPECT_EQ(dataOf(QXChunkBones::getTangentBuffer(chunk.get())), (std::vector<float>{1, 0, 0, 0, 0, 0, 0, -1, 0}));

    auto bare = triangle("arm", {});
    bare->uv.clear();
    bare->normals.clear();
    EXPECT_EQ(QXChunkBones::getEffectUVBuffer(bare.get()), nullptr);
    EXPECT_EQ(QXChunkBones::getTangentBuffer(bare.get()), nullptr);
}

TEST_F(ChunkBonesTest, VertexAnimatedBoneSuppliesPositionsOfMatchingSize)
{
    modelfix::Skeleton description;
    modelfix::Bone wave;
    wave.name = "wave";
    wave.frameCount = 2;
    wave.pointCount = 3;
    for (int i = 0; i < 18; ++i)
        wave.vertexFrames.push_back(static_cast<float>(i));
    description.bones.push_back(wave);
    QXSkeleton waving;
    ASSERT_TRUE(readWhole(waving, modelfix::writeSkeleton(description), "m/wave.skeleton"));

    auto chunk = triangle("wave", {});
    QXVertexBuffer* frame1 = QXChunkBones::getPositionBuffer(chunk.get(), &waving, 1);
    EXPECT_NE(frame1, chunk->getBasePositionBuffer());
    EXPECT_EQ(dataOf(frame1), (std::vector<float>{9, 10, 11, 12, 13, 14, 15, 16, 17}));
    // Out of range frame or another vertex count: the file's positions.
    EXPECT_EQ(QXChunkBones::getPositionBuffer(chunk.get(), &waving, 2), chunk->getBasePositionBuffer());
    auto bigger = triangle("wave", {});
    bigger->vertexCount = 2;
    EXPECT_EQ(QXChunkBones::getPositionBuffer(bigger.get(), &waving, 0), bigger->getBasePositionBuffer());
}

TEST_F(ChunkBonesTest, UvTrackGivesTheFramesFourFloatsAfterTheFixedFour)
{
    auto chunk = triangle("elbow.grid", {});
    const QXBoneTrack* bone = skeleton.getBone("elbow.grid");
    ASSERT_NE(bone, nullptr);
    ASSERT_GE(bone->frameVectors.size(), 4u * 8);
    const float* record = QXChunkBones::getUVAnim(chunk.get(), &skeleton, 7);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::vector<float>(record, record + 4), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(std::vector<float>(record + 4, record + 8),
              std::vector<float>(bone->frameVectors.begin() + 28, bone->frameVectors.begin() + 32));
    EXPECT_EQ(QXChunkBones::getUVAnim(triangle("arm", {}).get(), &skeleton, 7), nullptr);
}
