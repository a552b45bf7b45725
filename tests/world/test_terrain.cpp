#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "core/QXByteArray.h"
#include "core/QXLifetime.h"
#include "core/QXRay.h"
#include "core/QXScheduler.h"
#include "core/QXVector4.h"
#include "core/QXWeakRef.h"
#include "display/QXLayer.h"
#include "display/QXSprite.h"
#include "render/QXRenderer.h"
#include "tests/support/TestModules.h"
#include "world/QXFlower.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainDraw.h"
#include "world/QXTerrainEditor.h"
#include "world/QXTerrainObj.h"
#include "world/QXWater.h"
#include "world/WorldModule.h"

namespace {

using Bytes = std::shared_ptr<QXByteArray>;

class TerrainTest : public ::testing::Test {
protected:
    TerrainTest() { registerWorldModule(testModules()); }

    // A terrain with every chunk built from its (reset) grids.
    static std::unique_ptr<QXTerrain> built(int col, int row, int tile, int tileSize, int exportSize)
    {
        std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
        EXPECT_TRUE(t->initWithSize(col, row, tile, tileSize, exportSize, true));
        for (QXTerrainChunk* chunk : t->mChunks)
            t->addChunk(chunk);
        return t;
    }

    static Bytes writeBlock(QXTerrain* t, int blockRow, int blockCol)
    {
        QXTerrainObj block;
        block.setBlock(blockRow, blockCol, t);
        QXByteArray out;
        EXPECT_TRUE(block.writeByteArray(out));
        auto bytes = std::make_shared<QXByteArray>();
        bytes->init(out.getPosition());
        if (out.getPosition() > 0)
            std::memcpy(bytes->data(), out.data(), out.getPosition());
        return bytes;
    }

    // Reads a block into t through its load steps; false when refused.
    static bool readBlock(QXTerrain* t, const Bytes& bytes, const std::string& url)
    {
        std::unique_ptr<QXTerrainObj> block(QXTerrainObj::createObj());
        if (!block->init(bytes, url) || !block->bindTerrain(t))
            return false;
        int guard = 0;
        while (!block->isLoaded() && guard++ < 10000)
            if (!block->loadStep())
                return false;
        return block->isLoaded();
    }

    static std::vector<uint8_t> raw(const Bytes& b)
    {
        return std::vector<uint8_t>(b->data(), b->data() + b->getLength());
    }
};

// Fills the grids of t with values that differ per vertex, leaving some
// sections uniform so that both encodings of every section are written.
void paint(QXTerrain* t)
{
    const std::size_t n = t->mHeightVals.size();
    const int W = t->gridWidth();
    for (std::size_t i = 0; i < n; ++i) {
        const int c = static_cast<int>(i) % W;
        const int r = static_cast<int>(i) / W;
        const bool left = c < t->getTile();
        t->mHeightVals[i] = left ? 5.0f : static_cast<float>((c * 7 + r * 3) % 11) * 1.5f;
        t->mGroundVals[i] = r % 2 ? t->mHeightVals[i] : t->mHeightVals[i] - 2.0f;
        t->mColorVals[i] = left ? 0xFF102030u : 0xFF000000u | static_cast<uint32_t>(i * 2654435761u % 0xFFFFFF);
        t->mAlphaData[i] = static_cast<uint32_t>(i * 40503u) | 0x80000000u;
        t->mLampLights[i] = QXColor{static_cast<float>(c % 3) * 0.25f, 0.5f, static_cast<float>(r % 4) * 0.125f, 1};
    }
}

TEST_F(TerrainTest, ChunkVerticesCopyTheGrids)
{
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    ASSERT_TRUE(t->initWithSize(2, 2, 4, 10, 2, true));
    paint(t.get());
    for (QXTerrainChunk* chunk : t->mChunks)
        t->addChunk(chunk);
    const int W = t->gridWidth();
    // Chunk 3 is column 1, row 1: its vertex (c, r) is grid vertex (4 + c, 4 + r).
    QXTerrainChunk* chunk = t->getTerrainChunk(1, 1);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk, t->getTerrainChunk(3, 0)) << "a column past the row reaches into the next row";
    EXPECT_EQ(t->getTerrainChunk(0, 2), nullptr);
    EXPECT_EQ(chunk->getPositionX(), 40.0f);
    EXPECT_EQ(chunk->getPositionY(), 40.0f);
    ASSERT_EQ(chunk->getVertexCount(), 25u);
    ASSERT_EQ(chunk->getIndexCount(), 96u);
    const std::vector<float>& v = chunk->getVertices();
    struct Case {
        int c, r;
    };
    for (Case k : {Case{0, 0}, Case{3, 1}, Case{4, 2}, Case{1, 4}, Case{4, 4}}) {
        SCOPED_TRACE(std::to_string(k.c) + "," + std::to_string(k.r));
        const float* x = &v[static_cast<std::size_t>(k.c + k.r * 5) * 17];
        const std::size_t g = static_cast<std::size_t>(4 + k.c + (4 + k.r) * W);
        EXPECT_EQ(x[0], k.c * 10.0f);
        EXPECT_EQ(x[1], k.r * 10.0f);
        EXPECT_EQ(x[2], t->mHeightVals[g]);
        EXPECT_FLOAT_EQ(x[3], ((t->mColorVals[g] >> 16) & 0xFF) / 255.0f);
        EXPECT_FLOAT_EQ(x[5], (t->mColorVals[g] & 0xFF) / 255.0f);
        EXPECT_EQ(x[6], 1.0f);
        EXPECT_FLOAT_EQ(x[7], k.c / 4.0f);
        EXPECT_FLOAT_EQ(x[8], k.r / 4.0f);
        EXPECT_EQ(x[12], t->mLampLights[g].r);
        EXPECT_EQ(x[14], t->mLampLights[g].b);
        EXPECT_EQ(x[16], t->mGroundVals[g]);
        const bool border = k.c == 4 || k.r == 4;
        if (border) {
            EXPECT_EQ(x[11], 1.0f) << "the last grid column and row face up";
        } else {
            const float hx = t->mHeightVals[g + 1] - t->mHeightVals[g];
            const float hy = t->mHeightVals[g + W] - t->mHeightVals[g];
            const float len = std::sqrt(100 * hx * hx + 100 * hy * hy + 10000.0f);
            EXPECT_NEAR(x[9], -10 * hx / len, 1e-5);
            EXPECT_NEAR(x[10], -10 * hy / len, 1e-5);
            EXPECT_NEAR(x[11], 100 / len, 1e-5);
        }
    }
    // Cell 5 (row 1, column 1): the two triangles of the data model.
    const std::vector<uint16_t>& idx = chunk->getIndices();
    const std::vector<uint16_t> cell(idx.begin() + 30, idx.begin() + 36);
    EXPECT_EQ(cell, (std::vector<uint16_t>{6, 7, 11, 11, 7, 12}));
}

TEST_F(TerrainTest, SizesThatWouldDivideByZeroOrOverflowAreRefused)
{
    struct Case {
        int col, row, tile, tileSize, exportSize;
        bool ok;
    };
    const Case cases[] = {
        {2, 2, 8, 32, 2, true},  {2, 2, 0, 32, 2, false},  {2, 2, 8, 0, 2, false},
        {2, 2, 8, 32, 0, false}, {0, 2, 8, 32, 2, false},  {2, -1, 8, 32, 2, false},
        {1, 1, 254, 1, 1, true}, {1, 1, 255, 1, 1, false}, {100000, 100000, 64, 1, 1, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
        EXPECT_EQ(t->initWithSize(c.col, c.row, c.tile, c.tileSize, c.exportSize, true), c.ok)
            << c.col << " " << c.row << " " << c.tile << " " << c.tileSize << " " << c.exportSize;
        // Queries on a refused or empty terrain answer 0 instead of dividing by zero.
        EXPECT_EQ(t->getHeightVal(5.0f, 5.0f), 0.0f);
    }
}

// The grids' bound alone let a 16 x 16 terrain of 254-cell chunks through,
// whose chunks then asked for 1.9 GB of geometry. The whole total is checked
// before anything is allocated, and it is the total the built terrain holds.
TEST_F(TerrainTest, TerrainsPastTheMemoryBudgetAreRefusedBeforeAnythingIsMade)
{
    struct Case {
        int col, row, tile;
        bool ok;
    };
    const Case cases[] = {
        {16, 16, 254, false},  // the grid fits kMaxGridVertices, its chunks take 1.9 GB
        {6, 6, 254, false},    // just past the budget
        {5, 5, 254, true},     // just within
        {64, 64, 32, false},   // many small chunks: the grid fits, the geometry does not
        {40, 40, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.col) + " x " + std::to_string(c.row) + " x " + std::to_string(c.tile));
        EXPECT_EQ(QXTerrain::bytesFor(c.col, c.row, c.tile) <= QXTerrain::kMaxBytes, c.ok);
        if (c.ok)
            continue;
        std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(t->initWithSize(c.col, c.row, c.tile, 1, 1, true));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("TERRAIN_ERROR: ", 0), 0u) << out;
        EXPECT_EQ(t->chunkCount(), 0);
    }
    // The estimate is what a built terrain holds: its grids and, per chunk,
    // the vertices, the indices and the alpha picture.
    auto t = built(3, 2, 6, 8, 1);
    int64_t held =
        static_cast<int64_t>(t->mHeightVals.size() * sizeof(float) + t->mGroundVals.size() * sizeof(float) +
                             t->mLampLights.size() * sizeof(QXColor) + t->mColorVals.size() * sizeof(uint32_t) +
                             t->mAlphaData.size() * sizeof(uint32_t));
    for (const QXTerrainChunk* chunk : t->mChunks) {
        held += static_cast<int64_t>(chunk->getVertices().size() * sizeof(float) +
                                     chunk->getIndices().size() * sizeof(uint16_t));
        held += static_cast<int64_t>(chunk->alphaMap().getWidth()) * chunk->alphaMap().getHeight() * 4;
    }
    EXPECT_EQ(held, QXTerrain::bytesFor(3, 2, 6));
}

TEST_F(TerrainTest, ExtentsBeyondTheIntRangeAreRefusedWithOneLine)
{
    // The extent is col (or row) x tile x tileSize world units; the far
    // chunks are placed at (col - 1) x tile x tileSize.
    struct Case {
        int col, row, tile, tileSize;
        bool ok;
    };
    const Case cases[] = {
        {1, 1, 1, INT32_MAX, true},            // exactly the largest int
        {2, 1, 1, 1073741823, true},           // 2147483646
        {2, 1, 1, 1073741824, false},          // 2^31 across
        {1, 2, 1, 1073741824, false},          // 2^31 down
        {3, 3, 8, 268435456, false},           // tile x tileSize alone is 2^31
        {16, 16, 254, INT32_MAX / 16, false},  // wraps far beyond 32 bits
    };
    for (const Case& c : cases) {
        std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
        testing::internal::CaptureStdout();
        const bool ok = t->initWithSize(c.col, c.row, c.tile, c.tileSize, 1, true);
        const std::string out = testing::internal::GetCapturedStdout();
        SCOPED_TRACE(std::to_string(c.col) + " x " + std::to_string(c.row) + " x " + std::to_string(c.tile) + " x " +
                     std::to_string(c.tileSize));
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(out.rfind("TERRAIN_ERROR: ", 0), 0u) << out;
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
            EXPECT_EQ(t->chunkCount(), 0) << "a refused size changes nothing";
            continue;
        }
        EXPECT_EQ(out, "");
        const QXTerrainChunk* last = t->getChunk(t->chunkCount() - 1);
        ASSERT_NE(last, nullptr);
        const double far = static_cast<double>(c.col - 1) * c.tile * c.tileSize;
        EXPECT_EQ(static_cast<double>(last->x), static_cast<double>(static_cast<float>(far)));
        EXPECT_GE(last->x, 0.0f);
        EXPECT_GE(last->y, 0.0f);
    }
}

// A chunk's arrays are its grid's (tile + 1)^2 vertices: primitives drawn on
// it past them (the members it inherits from the shapes, which scripts are
// refused) leave the terrain's next edit within its grids.
TEST_F(TerrainTest, ChunkGeometryUpdatesStayWithinTheGrid)
{
    auto t = built(2, 2, 8, 10, 1);
    QXTerrainChunk* chunk = t->getChunk(3);
    ASSERT_NE(chunk, nullptr);
    const uint32_t grid = 9u * 9u;
    ASSERT_EQ(chunk->getVertexCount(), grid);
    for (int i = 0; i < 40; ++i)
        chunk->drawLine(QXPoint(0.0f, 0.0f), QXPoint(64.0f, 64.0f + static_cast<float>(i)));
    chunk->drawCircle(QXPoint(32.0f, 32.0f), 40.0f);
    ASSERT_GT(chunk->getVertexCount(), grid);
    const int W = t->gridWidth();
    t->mHeightVals[static_cast<std::size_t>(W) * 9u + 9u] = 30.0f;
    t->genHeightVal();
    // The vertex of grid cell (1, 1) of chunk 3 is the terrain's (9, 9).
    EXPECT_EQ(chunk->getVertices()[(1u * 9u + 1u) * QXTerrainChunk::kFloats + 2u], 30.0f);
}

TEST_F(TerrainTest, HeightFollowsTheDrawnTriangles)
{
    auto t = built(1, 1, 8, 10, 1);
    const int W = t->gridWidth();
    // Cell (0, 0): a = 0, b = 10, c = 20, d = 0.
    t->mHeightVals[1] = 10.0f;
    t->mHeightVals[static_cast<std::size_t>(W)] = 20.0f;
    t->genHeightVal();
    EXPECT_EQ(t->getHeightVal(10.0f, 0.0f), 10.0f);
    EXPECT_EQ(t->getHeightVal(0.0f, 10.0f), 20.0f);
    EXPECT_EQ(t->getHeightVal(80.0f, 0.0f), 0.0f) << "the last grid column answers 0";
    EXPECT_EQ(t->getHeightVal(-20.0f, 5.0f), 0.0f);
    // Just below and just above the diagonal the heights meet.
    const float below = t->getHeightVal(5.0f, 4.99f);
    const float above = t->getHeightVal(5.0f, 5.01f);
    EXPECT_NEAR(below, above, 0.05f);
    EXPECT_NEAR(below, 15.0f, 0.05f);
    // The height is that of the drawn surface: a ray straight down meets it there.
    QXTerrainChunk* chunk = t->getChunk(0);
    for (float y : {1.0f, 4.9f, 5.1f, 9.0f}) {
        QXRay ray;
        ray.orig.setVal(6.0f, y, 100.0f);
        ray.dir.setVal(0.0f, 0.0f, -1.0f);
        QXVector4 hit;
        ASSERT_TRUE(chunk->intersectRay(ray, &hit)) << y;
        EXPECT_NEAR(100.0f - hit.x, t->getHeightVal(6.0f, y), 1e-3) << y;
        EXPECT_EQ(hit.w, hit.x) << y;
        // Where on the cell's triangle the hit lies: the first triangle
        // from (0, 0) along x and y, the second from (10, 0) towards (0, 10)
        // and (10, 10).
        const bool first = 6.0f + y <= 10.0f;
        EXPECT_NEAR(hit.y, first ? 0.6f : 0.4f, 1e-4) << y;
        EXPECT_NEAR(hit.z, first ? y / 10.0f : (y - 4.0f) / 10.0f, 1e-4) << y;
    }
}

TEST_F(TerrainTest, PickingAnswersTheNearestHitAndFollowsTheSceneOffset)
{
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    ASSERT_TRUE(t->initWithSize(1, 1, 8, 10, 1, true));
    const int W = t->gridWidth();
    // A ridge along grid column 4 (x = 40), 50 high.
    for (int r = 0; r < W; ++r)
        t->mHeightVals[static_cast<std::size_t>(4 + r * W)] = 50.0f;
    t->mGroundVals = t->mHeightVals;
    t->setOrigin(1000.0f, 500.0f);
    t->addChunk(t->getChunk(0));
    QXTerrainChunk* chunk = t->getChunk(0);
    struct Case {
        float ox, oy, oz;
        bool hit;
        float t;
    };
    const Case cases[] = {
        // Across the ridge: up its near face at x = 32, down its far face at
        // x = 48; the nearest is 32 units away.
        {1000.0f, 540.0f, 10.0f, true, 32.0f},
        {1000.0f, 525.0f, 10.0f, true, 32.0f},
        // The terrain-local origin is 1000 units off: nothing there.
        {0.0f, 40.0f, 10.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        QXRay ray;
        ray.orig.setVal(c.ox, c.oy, c.oz);
        ray.dir.setVal(1.0f, 0.0f, 0.0f);
        QXVector4 hit;
        EXPECT_EQ(chunk->intersectRay(ray, &hit), c.hit) << c.ox << "," << c.oy;
        if (c.hit) {
            EXPECT_NEAR(hit.x, c.t, 1e-3);
        }
    }
}

TEST_F(TerrainTest, BlockNamesAndChunkCounts)
{
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    ASSERT_TRUE(t->initWithSize(5, 3, 8, 10, 2, true));
    EXPECT_EQ(t->blockNames(), (std::vector<std::string>{"0_0.terrain", "0_1.terrain", "0_2.terrain", "1_0.terrain",
                                                         "1_1.terrain", "1_2.terrain"}));
    paint(t.get());
    // The last block row and column are partial.
    struct Case {
        int row, col, chunks;
    };
    for (Case c : {Case{0, 0, 4}, Case{0, 2, 2}, Case{1, 0, 2}, Case{1, 2, 1}}) {
        Bytes bytes = writeBlock(t.get(), c.row, c.col);
        QXTerrainObj block;
        const std::string url = "s/" + std::to_string(c.row) + "_" + std::to_string(c.col) + ".terrain";
        ASSERT_TRUE(block.init(bytes, url));
        ASSERT_TRUE(block.bindTerrain(t.get())) << url;
        EXPECT_EQ(block.getChunkCount(), c.chunks) << url;
    }
    // Blocks past the last block row or column hold no chunk: nothing is
    // written for them.
    for (Case c : {Case{2, 0, 0}, Case{0, 3, 0}}) {
        QXTerrainObj block;
        block.setBlock(c.row, c.col, t.get());
        QXByteArray out;
        EXPECT_FALSE(block.writeByteArray(out)) << c.row << "_" << c.col;
        EXPECT_EQ(out.getPosition(), 0u) << c.row << "_" << c.col;
    }
}

TEST_F(TerrainTest, WriterOrderIsLastChunkFirst)
{
    auto t = built(2, 2, 8, 10, 2);
    Bytes bytes = writeBlock(t.get(), 0, 0);
    // Header: 4 + 12 + 2 bytes; a flat chunk record without textures, waters
    // or flowers is 2 + 4 + 13 + 5 + 5 + 5 + 1 + 2 + 2 bytes.
    const uint32_t record = 2 + 4 + 13 + 5 + 5 + 5 + 1 + 2 + 2;
    ASSERT_EQ(bytes->getLength(), 18u + 4 * record);
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        bytes->setPosition(18 + static_cast<uint32_t>(i) * record);
        order.push_back(bytes->readShort());
    }
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0}));
}

TEST_F(TerrainTest, SavedAndReloadedBlocksAreByteIdentical)
{
    std::unique_ptr<QXTerrain> a(QXTerrain::createObj());
    ASSERT_TRUE(a->initWithSize(3, 2, 8, 20, 2, true));
    paint(a.get());
    a->mTextures = {"t/grass.png", "t/rock.png", "t/sand.png", "t/water.png", "t/flower.png"};
    a->getChunk(0)->mTextureFiles = {"t/grass.png", "t/rock.png"};
    a->getChunk(4)->mTextureFiles = {"t/sand.png", "t/grass.png", "t/rock.png", "t/grass.png"};
    for (QXTerrainChunk* chunk : a->mChunks)
        a->addChunk(chunk);
    QXWater* water = QXWater::createObj();
    water->setTexture("t/water.png");
    water->mHeight = 12.5f;
    water->setColor(10 / 255.0f, 200 / 255.0f, 1.0f, 1.0f);
    water->mChunkIndex = 4;
    water->addCell(a.get(), 4, -1, -1);
    water->addCell(a.get(), 4, 3, 7);
    a->addWater(water);
    QXFlower* flower = QXFlower::createObj();
    flower->setTexture("t/flower.png");
    flower->mChunkIndex = 1;
    flower->drawFlower(QXVector3(3.0f, 4.0f, 5.0f), 12.0f, 30.0f);
    flower->drawFlower(QXVector3(30.0f, 40.0f, 1.0f), 8.0f, 200.0f);
    a->addFlower(flower);

    std::unique_ptr<QXTerrain> b(QXTerrain::createObj());
    ASSERT_TRUE(b->initWithSize(3, 2, 8, 20, 2, true));
    b->mTextures = a->mTextures;
    const std::vector<std::string> names = a->blockNames();
    ASSERT_EQ(names.size(), 2u);
    // Outside the editor a block lets go of its bytes once read: the
    // comparison keeps its own copy.
    std::vector<std::vector<uint8_t>> first;
    for (int j = 0; j < 2; ++j) {
        Bytes bytes = writeBlock(a.get(), 0, j);
        first.push_back(raw(bytes));
        ASSERT_TRUE(readBlock(b.get(), bytes, "scene/" + names[static_cast<std::size_t>(j)]));
        EXPECT_EQ(bytes->getLength(), 0u);
    }
    EXPECT_EQ(b->mHeightVals, a->mHeightVals);
    EXPECT_EQ(b->mGroundVals, a->mGroundVals);
    EXPECT_EQ(b->mColorVals, a->mColorVals);
    EXPECT_EQ(b->mAlphaData, a->mAlphaData);
    EXPECT_EQ(b->getChunk(4)->mTextureFiles, a->getChunk(4)->mTextureFiles);
    ASSERT_EQ(b->mWaters.size(), 1u);
    EXPECT_EQ(b->mWaters[0]->getVertexCount(), 8u);
    ASSERT_EQ(b->mFlowers.size(), 1u);
    EXPECT_EQ(b->mFlowers[0]->items().size(), 2u);
    EXPECT_TRUE(b->getChunk(5)->isInited());
    for (int j = 0; j < 2; ++j)
        EXPECT_EQ(raw(writeBlock(b.get(), 0, j)), first[static_cast<std::size_t>(j)]) << names[j];
}

TEST_F(TerrainTest, LargeBlocksGrowTheBuffer)
{
    // Export size 4 with tile 128: far past two million bytes.
    std::unique_ptr<QXTerrain> a(QXTerrain::createObj());
    ASSERT_TRUE(a->initWithSize(4, 4, 128, 1, 4, true));
    paint(a.get());
    Bytes bytes = writeBlock(a.get(), 0, 0);
    EXPECT_GT(bytes->getLength(), 2000000u);
    const std::vector<uint8_t> written = raw(bytes);
    std::unique_ptr<QXTerrain> b(QXTerrain::createObj());
    ASSERT_TRUE(b->initWithSize(4, 4, 128, 1, 4, true));
    ASSERT_TRUE(readBlock(b.get(), bytes, "x/0_0.terrain"));
    EXPECT_EQ(b->mHeightVals, a->mHeightVals);
    EXPECT_EQ(raw(writeBlock(b.get(), 0, 0)), written);
}

TEST_F(TerrainTest, DamagedBlocksAreRefusedWhole)
{
    auto a = built(2, 2, 8, 10, 2);
    paint(a.get());
    a->mTextures = {"one.png", "two.png"};
    a->getChunk(3)->mTextureFiles = {"two.png"};
    const Bytes good = writeBlock(a.get(), 0, 0);
    const std::vector<uint8_t> data = raw(good);
    auto fresh = [] {
        std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
        t->initWithSize(2, 2, 8, 10, 2, true);
        t->mTextures = {"one.png", "two.png"};
        return t;
    };
    auto bytesOf = [](const std::vector<uint8_t>& d) {
        auto b = std::make_shared<QXByteArray>();
        b->init(static_cast<uint32_t>(d.size()));
        if (!d.empty())
            std::memcpy(b->data(), d.data(), d.size());
        return b;
    };
    // Every truncation is refused and leaves the terrain untouched.
    for (std::size_t n = 0; n < data.size(); n += (n < 64 ? 1 : 7)) {
        auto t = fresh();
        const std::vector<uint8_t> cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(readBlock(t.get(), bytesOf(cut), "a/0_0.terrain")) << n;
        EXPECT_EQ(t->mHeightVals, std::vector<float>(t->mHeightVals.size(), 0.0f)) << n;
        EXPECT_FALSE(t->getChunk(3)->isInited()) << n;
    }
    // Header 18 bytes; the first record is chunk 3 with one texture index.
    struct Patch {
        std::size_t at;
        std::vector<uint8_t> bytes;
        std::string url;
        bool accepted;
        const char* what;
    };
    const Patch patches[] = {
        {0, {}, "a/0_0.terrain", true, "unchanged"},
        {18, {99, 0}, "a/0_0.terrain", false, "chunk index past the terrain"},
        {18, {0xFF, 0xFF}, "a/0_0.terrain", false, "negative chunk index"},
        {24, {2, 0}, "a/0_0.terrain", false, "texture index past the list"},
        {24, {0xFE, 0xFF}, "a/0_0.terrain", false, "texture index -2"},
        {24, {0xFF, 0xFF}, "a/0_0.terrain", true, "texture index -1 of older writers"},
        {20, {9, 0, 0, 0}, "a/0_0.terrain", false, "more texture files than a chunk holds"},
        {16, {255, 0}, "a/0_0.terrain", false, "format below 256"},
        {4, {'X'}, "a/0_0.terrain", false, "magic"},
        {0, {}, "a/0_1.terrain", false, "block outside the terrain"},
        {0, {}, "a/zero.terrain", false, "name without numbers"},
        {0, {}, "a/0_x.terrain", false, "column not a number"},
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> d = data;
        std::copy(p.bytes.begin(), p.bytes.end(), d.begin() + static_cast<std::ptrdiff_t>(p.at));
        auto t = fresh();
        EXPECT_EQ(readBlock(t.get(), bytesOf(d), p.url), p.accepted) << p.what;
        if (std::string(p.what) == "texture index -1 of older writers") {
            ASSERT_EQ(t->getChunk(3)->mTextureFiles.size(), 1u);
            EXPECT_EQ(t->getChunk(3)->mTextureFiles[0], "");
        }
    }
}

// A block's waters and flower shapes are objects with vertex arrays that
// cost far more than their records: what they would cost is counted with
// the block's other records, and a block past it is refused whole, before
// any is made.
TEST_F(TerrainTest, BlocksWhoseWatersAndFlowerShapesCostTooMuchAreRefused)
{
    struct Case {
        const char* what;
        int waters;  // a chunk, each of one whole-chunk cell
        int shapes;  // a chunk, each of `flowers` flowers
        int flowers;
        bool accepted;
    };
    // Per chunk of four: a water 5 KB and a quad, a shape 1 KB and a quad a
    // flower; 2 MiB a block.
    const Case cases[] = {
        {"a few of each", 2, 3, 10, true},       {"waters just within", 95, 0, 0, true},
        {"waters past it", 100, 0, 0, false},    {"empty shapes past it", 0, 520, 0, false},
        {"full shapes within", 0, 20, 95, true}, {"full shapes past it", 0, 21, 95, false},
    };
    for (const Case& c : cases) {
        auto a = built(2, 2, 8, 10, 2);
        a->mTextures = {"t/water.png", "t/flower.png"};
        for (int k = 0; k < 4; ++k) {
            for (int w = 0; w < c.waters; ++w) {
                QXWater* water = QXWater::createObj();
                water->setTexture("t/water.png");
                water->mChunkIndex = k;
                water->addCell(a.get(), k, -1, -1);
                a->addWater(water);
            }
            for (int f = 0; f < c.shapes; ++f) {
                QXFlower* shape = QXFlower::createObj();
                shape->setTexture("t/flower.png");
                shape->mChunkIndex = k;
                for (int i = 0; i < c.flowers; ++i)
                    shape->drawFlower(QXVector3(1.0f, 1.0f, 0.0f), 4.0f, 0.0f);
                a->addFlower(shape);
            }
        }
        const Bytes bytes = writeBlock(a.get(), 0, 0);
        std::unique_ptr<QXTerrain> b(QXTerrain::createObj());
        ASSERT_TRUE(b->initWithSize(2, 2, 8, 10, 2, true));
        b->mTextures = a->mTextures;
        testing::internal::CaptureStdout();
        const bool read = readBlock(b.get(), bytes, "a/0_0.terrain");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(read, c.accepted) << c.what;
        EXPECT_EQ(b->mWaters.size(), c.accepted ? a->mWaters.size() : 0u) << c.what;
        EXPECT_EQ(b->mFlowers.size(), c.accepted ? a->mFlowers.size() : 0u) << c.what;
        EXPECT_EQ(out.find("TERRAIN_ERROR: a/0_0.terrain: its waters and flower shapes") != std::string::npos,
                  !c.accepted)
            << c.what << ": " << out;
    }
}

// The asset queue's builder keeps a block whose header names another kind
// of file or an older format (unbound, never read, no failure line); a
// damaged name or a short header is still refused with its reason.
TEST_F(TerrainTest, TheQueueKeepsABlockOfAnotherKindUnread)
{
    auto a = built(2, 2, 8, 10, 2);
    const std::vector<uint8_t> data = raw(writeBlock(a.get(), 0, 0));
    const EngineModules::AssetBuilder& builder = testModules().assetBuilders().at(".terrain");
    struct Case {
        std::size_t at;
        std::vector<uint8_t> bytes;
        std::size_t length;
        const char* url;
        bool kept;
        const char* what;
    };
    const Case cases[] = {
        {4, {'X'}, data.size(), "a/0_0.terrain", true, "magic"},
        {16, {255, 0}, data.size(), "a/0_0.terrain", true, "format below 256"},
        {16, {0, 0}, data.size(), "a/0_0.terrain", true, "format 0"},
        {0, {}, data.size(), "a/zero.terrain", false, "name without numbers"},
        {0, {}, 17, "a/0_0.terrain", false, "header cut before the format"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = data;
        std::copy(c.bytes.begin(), c.bytes.end(), d.begin() + static_cast<std::ptrdiff_t>(c.at));
        d.resize(c.length);
        auto bytes = std::make_shared<QXByteArray>();
        bytes->init(static_cast<uint32_t>(d.size()));
        std::memcpy(bytes->data(), d.data(), d.size());
        std::unique_ptr<QXObject> object;
        bool refused = false;
        try {
            object.reset(builder(bytes, c.url));
        } catch (const std::exception&) {
            refused = true;
        }
        EXPECT_EQ(refused, !c.kept) << c.what;
        if (!c.kept)
            continue;
        auto* block = dynamic_cast<QXTerrainObj*>(object.get());
        ASSERT_NE(block, nullptr) << c.what;
        EXPECT_EQ(block->boundTerrain(), nullptr) << c.what;
        auto t = built(2, 2, 8, 10, 2);
        EXPECT_FALSE(block->bindTerrain(t.get())) << c.what;
        EXPECT_FALSE(block->loadStep()) << c.what;
        EXPECT_FALSE(block->isLoaded()) << c.what;
    }
}

TEST_F(TerrainTest, CorpusBlocksOfBothFormatsRead)
{
    auto load = [](const std::string& name) {
        std::ifstream file(std::string(QX_SOURCE_DIR) + "/tests/fuzz/world/corpus/" + name, std::ios::binary);
        std::vector<uint8_t> d((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto b = std::make_shared<QXByteArray>();
        b->init(static_cast<uint32_t>(d.size()));
        std::memcpy(b->data(), d.data(), d.size());
        return b;
    };
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    ASSERT_TRUE(t->initWithSize(2, 2, 8, 16, 2, true));
    t->mTextures = {"a.png", "b.png", "c.png"};
    ASSERT_TRUE(readBlock(t.get(), load("mixed.terrain"), "c/0_0.terrain"));
    ASSERT_EQ(t->mWaters.size(), 1u);
    EXPECT_EQ(t->mWaters[0]->mCells.size(), 3u);
    EXPECT_EQ(t->mWaters[0]->getTextureUrl(), "c.png");
    ASSERT_EQ(t->mFlowers.size(), 1u);
    EXPECT_EQ(t->mFlowers[0]->items().size(), 2u);
    EXPECT_EQ(t->getChunk(3)->mTextureFiles, (std::vector<std::string>{"a.png", "c.png"}));
    const int W = t->gridWidth();
    EXPECT_FLOAT_EQ(t->mHeightVals[static_cast<std::size_t>(8 + 3 + 8 * W)], 7.5f);
    EXPECT_FLOAT_EQ(t->mGroundVals[static_cast<std::size_t>(8 + 3 + 8 * W)], -3.0f);

    // The older format: no lamp section, sections in the order height,
    // ground, colour, alpha, and a texture index of -1.
    std::unique_ptr<QXTerrain> old(QXTerrain::createObj());
    ASSERT_TRUE(old->initWithSize(2, 2, 8, 16, 2, false));
    ASSERT_TRUE(readBlock(old.get(), load("old_format.terrain"), "c/0_0.terrain"));
    EXPECT_EQ(old->mHeightVals, std::vector<float>(old->mHeightVals.size(), 4.0f));
    EXPECT_EQ(old->mGroundVals, old->mHeightVals);
    EXPECT_EQ(old->mLampLights[0].r, 1.0f) << "without a lamp section the lamp light stays full";
    EXPECT_EQ(old->getChunk(0)->mTextureFiles, (std::vector<std::string>{""}));
}

TEST_F(TerrainTest, WriterNeverWritesAnIndexOutsideTheList)
{
    auto a = built(1, 1, 8, 10, 1);
    a->mTextures = {"known.png"};
    a->getChunk(0)->mTextureFiles = {"known.png", "missing.png"};
    Bytes bytes = writeBlock(a.get(), 0, 0);
    EXPECT_EQ(a->mTextures, (std::vector<std::string>{"known.png", "missing.png"}));
    bytes->setPosition(18 + 2 + 4);
    EXPECT_EQ(bytes->readShort(), 0);
    EXPECT_EQ(bytes->readShort(), 1);
}

TEST_F(TerrainTest, ProgramTables)
{
    using QXTerrainDraw::Switches;
    struct ChunkCase {
        int layers;
        bool fog, lamp, heightFog, shadow;
        int id;
    };
    const ChunkCase chunks[] = {
        {3, false, false, false, false, 1002}, {3, true, false, false, true, 1722},
        {1, false, false, false, false, 1000}, {5, false, true, false, false, 1014},
        {2, true, true, false, false, 1031},   {4, true, false, true, false, 1043},
        {4, false, true, true, true, 1753},    {5, true, false, false, false, 1024},
        {1, false, true, false, true, 1710},
    };
    for (const ChunkCase& c : chunks) {
        Switches s;
        s.fog = c.fog;
        s.lamp = c.lamp;
        s.heightFog = c.heightFog;
        EXPECT_EQ(QXTerrainDraw::chunkProgram(c.layers, s, c.shadow), c.id) << c.id;
    }
    struct WaterCase {
        bool fog, lamp, heightFog, ns, reflection;
        int id;
        bool samples;
    };
    const WaterCase waters[] = {
        {false, false, false, false, false, 1200, true}, {false, false, false, true, false, 1201, false},
        {false, false, false, true, true, 1202, true},   {false, false, false, false, true, 1200, true},
        {false, true, false, false, false, 1210, false}, {false, true, false, false, true, 1211, true},
        {true, false, false, true, true, 1223, true},    {true, true, true, false, false, 1250, false},
        {false, false, true, true, false, 1242, false},
    };
    for (const WaterCase& c : waters) {
        Switches s;
        s.fog = c.fog;
        s.lamp = c.lamp;
        s.heightFog = c.heightFog;
        const int id = QXTerrainDraw::waterProgram(s, c.ns, c.reflection);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(QXTerrainDraw::waterSamplesReflection(id), c.samples) << id;
    }
}

TEST_F(TerrainTest, WaterDepthFactorsFadeAtTheShore)
{
    struct Case {
        float height, ground, factor;
    };
    for (Case c : {Case{50, 0, 0.5f}, Case{100, 0, 0.8f}, Case{250, 10, 0.8f}, Case{10, 30, 0.0f}, Case{40, 20, 0.2f}})
        EXPECT_FLOAT_EQ(QXWater::depthFactor(c.height, c.ground), c.factor) << c.height << " " << c.ground;

    // Ground rising from 0 at x = 0 to 100 at x = 80 (the chunk's far side).
    auto t = built(1, 1, 8, 10, 1);
    const int W = t->gridWidth();
    for (int i = 0; i < W * W; ++i)
        t->mHeightVals[static_cast<std::size_t>(i)] = static_cast<float>(i % W) * 12.5f;
    QXWater water;
    water.mHeight = 50.0f;
    water.addCell(t.get(), 0, 0, 0);   // x 0..10: deep
    water.addCell(t.get(), 0, 6, 0);   // x 60..70: above the water
    water.addCell(t.get(), 0, -1, 3);  // the whole chunk, from its first corner
    ASSERT_EQ(water.getVertexCount(), 12u);
    const std::vector<float>& v = water.getVertices();
    auto alpha = [&](int vertex) { return v[static_cast<std::size_t>(vertex) * 9 + 6]; };
    EXPECT_FLOAT_EQ(alpha(0), 0.5f);
    EXPECT_FLOAT_EQ(alpha(1), 0.375f);
    EXPECT_FLOAT_EQ(alpha(4), 0.0f);
    EXPECT_FLOAT_EQ(alpha(5), 0.0f);
    for (int k = 8; k < 12; ++k)
        EXPECT_FLOAT_EQ(alpha(k), 0.5f);
    // The whole-chunk quad's texture runs to tileSize / 16 (integer): 0 here.
    EXPECT_EQ(v[11 * 9 + 7], 0.0f);
    EXPECT_EQ(water.mCells[2].column, -1);
    EXPECT_EQ(water.mCells[2].row, -1);
}

TEST_F(TerrainTest, Brushes)
{
    auto t = built(2, 2, 8, 32, 2);
    const int W = t->gridWidth();
    QXPoint centre;
    centre.x = 64.0f;
    centre.y = 64.0f;
    const std::size_t mid = static_cast<std::size_t>(2 + 2 * W);

    QXTerrainEditor::increaseHeightVals(t.get(), &centre, 64.0f, 10.0f);
    EXPECT_FLOAT_EQ(t->mHeightVals[mid], 10.0f);
    EXPECT_FLOAT_EQ(t->mHeightVals[mid + 1], 5.0f) << "half the radius away: half the strength";
    EXPECT_EQ(t->mHeightVals[mid + 3], 0.0f);
    EXPECT_EQ(t->getHeightVal(64.0f, 64.0f, true), 0.0f) << "ground waits for genHeightVal";
    EXPECT_FLOAT_EQ(t->getHeightVal(64.0f, 64.0f, false), 10.0f);
    EXPECT_FLOAT_EQ(t->getChunk(0)->getVertices()[static_cast<std::size_t>(2 + 2 * 9) * 17 + 2], 10.0f);
    t->genHeightVal();
    EXPECT_FLOAT_EQ(t->getHeightVal(64.0f, 64.0f, true), 10.0f);

    // Levelling pulls towards 30 and reaches it where the weight is full.
    for (int i = 0; i < 40; ++i)
        QXTerrainEditor::increaseLevelling(t.get(), &centre, 96.0f, 30.0f, false);
    EXPECT_FLOAT_EQ(t->mHeightVals[mid], 30.0f);
    EXPECT_NEAR(t->mHeightVals[mid + 1], 30.0f, 1e-3);
    EXPECT_NEAR(t->mHeightVals[mid + 2], 30.0f, 1e-2);
    const float before = t->mHeightVals[mid];
    QXPoint outside;
    outside.x = -100.0f;
    outside.y = 10.0f;
    QXTerrainEditor::increaseLevelling(t.get(), &outside, 500.0f, 0.0f, true);
    EXPECT_EQ(t->mHeightVals[mid], before) << "a centre outside the grid does nothing";

    // Shadow never goes below 100.
    QXTerrainEditor::increaseShadowAlphaData(t.get(), &centre, 64.0f, 1000.0f);
    EXPECT_EQ(t->mAlphaData[mid] >> 24, 100u);
    EXPECT_EQ(t->mAlphaData[mid] & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(t->mAlphaData[mid + 3] >> 24, 255u);

    // Colour with strength 1 sets the centre exactly.
    QXTerrainEditor::increaseColorVal(t.get(), &centre, 64.0f, 1.0f, 0x336699);
    EXPECT_EQ(t->mColorVals[mid], 0xFF336699u);

    // Blend: the first texture becomes the base, the next ones paint channels,
    // a fifth is refused.
    QXPoint corner;
    corner.x = 0.0f;
    corner.y = 0.0f;
    QXTerrainChunk* chunk = t->getChunk(0);
    for (const char* tex : {"a.png", "b.png", "c.png", "d.png", "e.png"})
        QXTerrainEditor::increaseBlendAlphaData(t.get(), &corner, 10.0f, 2.0f, tex);
    EXPECT_EQ(chunk->mTextureFiles, (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"}));
    EXPECT_EQ(t->mAlphaData[0] & 0xFFFFFFu, 0xEBEBEBu) << "red, green, blue each lowered by 10 x 2";
    EXPECT_EQ(chunk->layers().size(), 5u);
    QXTerrainEditor::eraseBlendAlphaData(t.get(), 0, 2);
    EXPECT_EQ(chunk->mTextureFiles, (std::vector<std::string>{"a.png", "b.png", "d.png"}));
    EXPECT_EQ(t->mAlphaData[0] & 0xFFFFFFu, 0xEBEBFFu);
    QXTerrainEditor::eraseBlendAlphaData(t.get(), -1, 0);
    QXTerrainEditor::eraseBlendAlphaData(t.get(), 0, 99);
    EXPECT_EQ(chunk->getTextureSize(), 3);

    // Null arguments do nothing.
    QXTerrainEditor::increaseHeightVals(nullptr, &centre, 64.0f, 1.0f);
    QXTerrainEditor::increaseHeightVals(t.get(), nullptr, 64.0f, 1.0f);
    QXTerrainEditor::increaseWater(t.get(), nullptr, 0.0f, 10.0f, 0, "w.png");
    QXTerrainEditor::increaseFlower(nullptr, &centre, 10.0f, 4.0f, 0, "f.png");
}

TEST_F(TerrainTest, WaterBrushOverDeepAndDryGround)
{
    auto t = built(2, 1, 8, 32, 2);
    QXPoint p;
    p.x = 10.0f;
    p.y = 10.0f;
    QXTerrainEditor::increaseWater(t.get(), &p, 0.0f, 150.0f, 0x0080FF, "w.png");
    ASSERT_EQ(t->mWaters.size(), 1u);
    EXPECT_EQ(t->mWaters[0]->getVertexCount(), 4u) << "even ground: one quad";
    EXPECT_FLOAT_EQ(t->mWaters[0]->getVertices()[6], 0.8f);
    QXTerrainEditor::increaseWater(t.get(), &p, 0.0f, -5.0f, 0x0080FF, "w.png");
    ASSERT_EQ(t->mWaters.size(), 1u);
    EXPECT_EQ(t->mWaters[0]->getVertexCount(), 0u) << "under the ground: no quad, the record stays";
    QXTerrainEditor::increaseWater(t.get(), &p, 0.0f, 0.0f, 0, "", true);
    EXPECT_TRUE(t->mWaters.empty());

    // Uneven ground: the left half of chunk 0 stands above the water, the
    // right half below it. Only wet cells get quads, and the water's box
    // covers those alone. (The chunk is not on the terrain's last grid row,
    // where heights read as 0.)
    auto hill = built(2, 2, 8, 32, 2);
    const int W = hill->gridWidth();
    for (int r = 0; r < hill->gridHeight(); ++r)
        for (int c = 0; c <= 4; ++c)
            hill->mHeightVals[static_cast<std::size_t>(c + r * W)] = 50.0f;
    QXTerrainEditor::increaseWater(hill.get(), &p, 0.0f, 20.0f, 0x0080FF, "w.png");
    ASSERT_EQ(hill->mWaters.size(), 1u);
    QXWater* pond = hill->mWaters[0];
    ASSERT_FALSE(pond->mCells.empty());
    for (const QXWater::Cell& cell : pond->mCells)
        EXPECT_GE(cell.column, 4) << "cell " << cell.column << ", " << cell.row;
    EXPECT_EQ(pond->getVertexCount(), 4u * static_cast<uint32_t>(pond->mCells.size()));
    EXPECT_FLOAT_EQ(pond->axisBox.minimum.x, 4 * 32.0f) << "dry cells leave the box alone";
    EXPECT_FLOAT_EQ(pond->axisBox.maximum.x, 8 * 32.0f);
}

// The water and flower brushes take the chunk under the point with its
// coordinates truncated toward zero: a point less than a chunk left of or
// below the terrain reaches its first chunk column or row.
TEST_F(TerrainTest, WaterAndFlowerBrushesTruncateTheChunkTowardZero)
{
    QXScheduler scheduler;
    // One frame of 100 ms: the flower brush plants one flower per call.
    scheduler.elapsedTime = 100.0f;
    const float ext = 8 * 32;
    struct Case {
        float x, y;
        int chunk;  // -1: outside the terrain
    };
    const Case cases[] = {
        {-10.0f, -10.0f, 0},     {-ext + 1.0f, 5.0f, 0},     {ext + 10.0f, -5.0f, 1}, {-ext - 1.0f, 5.0f, -1},
        {5.0f, -ext - 1.0f, -1}, {2 * ext + 1.0f, 5.0f, -1}, {NAN, 5.0f, -1},
    };
    for (const Case& c : cases) {
        auto t = built(2, 1, 8, 32, 2);
        QXPoint p;
        p.x = c.x;
        p.y = c.y;
        QXTerrainEditor::increaseWater(t.get(), &p, 0.0f, 150.0f, 0x0080FF, "w.png");
        QXTerrainEditor::increaseFlower(t.get(), &p, 4.0f, 8.0f, 0xFFFFFF, "f.png");
        if (c.chunk < 0) {
            EXPECT_TRUE(t->mWaters.empty()) << c.x << ", " << c.y;
            EXPECT_TRUE(t->mFlowers.empty()) << c.x << ", " << c.y;
            continue;
        }
        ASSERT_EQ(t->mWaters.size(), 1u) << c.x << ", " << c.y;
        EXPECT_EQ(t->mWaters[0]->mChunkIndex, c.chunk);
        ASSERT_EQ(t->mFlowers.size(), 1u) << c.x << ", " << c.y;
        EXPECT_EQ(t->mFlowers[0]->mChunkIndex, c.chunk);
        EXPECT_EQ(t->mFlowers[0]->items().size(), 1u);
    }
}

TEST_F(TerrainTest, FlowersHoldAtMost95AndSwayOnTheSineRule)
{
    QXFlower flower;
    for (int i = 0; i < 96; ++i)
        flower.drawFlower(QXVector3(static_cast<float>(i), 0.0f, 0.0f), 10.0f, 0.0f);
    EXPECT_EQ(flower.items().size(), 95u);
    EXPECT_EQ(flower.getVertexCount(), 380u);
    // Angle 0 spans x - size / 2 to x + size / 2 at constant y.
    const std::vector<float>& v = flower.getVertices();
    EXPECT_FLOAT_EQ(v[0], 5.0f);
    EXPECT_FLOAT_EQ(v[12], -5.0f);
    EXPECT_FLOAT_EQ(v[1], v[13]);

    QXFlower near;
    near.drawFlower(QXVector3(50.0f, 0.0f, 0.0f), 20.0f, 0.0f);
    const bool saved = QXRenderer::sFeedbackNewWind;
    QXRenderer::sFeedbackNewWind = true;
    const QXVector3 point(0.0f, 0.0f, 0.0f);
    near.updateFeedback(point, 1000);
    EXPECT_EQ(near.items()[0].touchTime, 1000);
    struct Case {
        int dt;
        float amplitude;
    };
    for (Case c : {Case{250, 50.0f}, Case{400, 50.0f}, Case{750, 25.0f}, Case{1250, 12.5f}}) {
        near.updateFeedback(point, 1000 + c.dt);
        const float l = std::sin(c.dt * 3.14159265f / 500.0f) * c.amplitude;
        const float len = std::sqrt(l * l + 400.0f);
        const float* off = &near.feedbacks()[4];
        EXPECT_NEAR(off[0], l / len * 20.0f, 1e-3) << c.dt;
        EXPECT_NEAR(off[1], 0.0f, 1e-5);
        EXPECT_NEAR(off[2], 400.0f / len - 20.0f, 1e-3) << c.dt;
    }
    near.updateFeedback(point, 2500);
    EXPECT_EQ(near.feedbacks()[4], 0.0f) << "rests after 1500 ms";
    EXPECT_EQ(near.items()[0].touchTime, 2500) << "and is touched again while the point stays near";
    QXRenderer::sFeedbackNewWind = saved;

    // Removing a middle flower moves the last one into its slot.
    QXFlower three;
    for (int i = 0; i < 3; ++i)
        three.drawFlower(QXVector3(static_cast<float>(i * 10), 0.0f, 0.0f), 4.0f, 0.0f);
    three.removeFlower(0);
    ASSERT_EQ(three.items().size(), 2u);
    EXPECT_EQ(three.items()[0].x, 20.0f);
    EXPECT_EQ(three.getVertices()[11], 1.0f);
    EXPECT_EQ(three.getVertexCount(), 8u);
}

TEST_F(TerrainTest, ReleaseTakesEverythingOutOfTheLayers)
{
    QXSprite layer;
    QXTerrain* t = QXTerrain::createObj();
    ASSERT_TRUE(t->initWithSize(2, 2, 8, 10, 2, true));
    t->setLayers(&layer, &layer, &layer);
    for (QXTerrainChunk* chunk : t->mChunks)
        t->addChunk(chunk);
    QXWater* water = QXWater::createObj();
    water->mChunkIndex = 0;
    t->addWater(water);
    EXPECT_EQ(layer.numChildren(), 5);
    QXWeakRef<QXTerrain> held(t);
    QXWeakRef<QXTerrainChunk> chunk(t->getChunk(0));
    QXTerrain::cacheTerrain("maps/one.xml", t);
    EXPECT_EQ(QXTerrain::cachedTerrain("maps/one.xml"), t);
    QXTerrain::releaseTerrain("maps/other.xml");
    EXPECT_NE(held.get(), nullptr);
    QXTerrain::releaseTerrain("maps/one.xml");
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_EQ(chunk.get(), nullptr) << "the chunks are deleted, not only disposed";
    EXPECT_EQ(layer.numChildren(), 0);
    EXPECT_EQ(QXTerrain::cachedTerrain("maps/one.xml"), nullptr);
}

}  // namespace

namespace {

TEST_F(TerrainTest, BlocksLeaveTheStepLoaderWhenDeleted)
{
    QXStepLoader loader;
    auto t = built(1, 1, 8, 10, 1);
    Bytes bytes = writeBlock(t.get(), 0, 0);
    auto* block = QXTerrainObj::createObj();
    ASSERT_TRUE(block->init(bytes, "s/0_0.terrain"));
    ASSERT_EQ(loader.getSteps().size(), 1u);
    EXPECT_EQ(loader.getSteps()[0].get(), block);
    // Unbound, its step asks to be dropped.
    EXPECT_FALSE(block->loadStep());
    delete block;
    EXPECT_TRUE(loader.getSteps().empty());
    // A refused block leaves the loader at once.
    auto* refused = QXTerrainObj::createObj();
    ASSERT_TRUE(refused->init(bytes, "s/0_0.terrain"));
    std::unique_ptr<QXTerrain> other(QXTerrain::createObj());
    ASSERT_TRUE(other->initWithSize(3, 3, 8, 10, 3, true));
    EXPECT_FALSE(refused->bindTerrain(other.get()));
    EXPECT_TRUE(refused->isRefused());
    EXPECT_TRUE(loader.getSteps().empty());
    delete refused;
}

}  // namespace

namespace {

// Block files number chunks, texture list entries and the waters and flower
// shapes of a chunk in 16 bits: a terrain of more chunks is refused when it
// is made, and a block the fields cannot hold is refused by the writer, so
// nothing is saved that cannot be read back.
TEST_F(TerrainTest, ChunkCountsPastWhatABlockCanNameAreRefused)
{
    struct Case {
        int col, row;
        bool ok;
    };
    for (const Case& c : {Case{128, 256, true}, Case{182, 182, false}, Case{32769, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.col) + " x " + std::to_string(c.row));
        std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
        testing::internal::CaptureStdout();
        const bool ok = t->initWithSize(c.col, c.row, 1, 1, 16, true);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(out.rfind("TERRAIN_ERROR: ", 0), 0u) << out;
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
            EXPECT_EQ(t->chunkCount(), 0);
            continue;
        }
        // The block holding the last chunk reads back whole.
        const int lastRow = (c.row - 1) / 16, lastCol = (c.col - 1) / 16;
        Bytes bytes = writeBlock(t.get(), lastRow, lastCol);
        std::unique_ptr<QXTerrain> back(QXTerrain::createObj());
        ASSERT_TRUE(back->initWithSize(c.col, c.row, 1, 1, 16, true));
        EXPECT_TRUE(
            readBlock(back.get(), bytes, "x/" + std::to_string(lastRow) + "_" + std::to_string(lastCol) + ".terrain"));
        EXPECT_TRUE(back->getChunk(back->chunkCount() - 1)->isInited());
    }
}

TEST_F(TerrainTest, BlocksWhoseTextureIndicesPassSixteenBitsAreNotWritten)
{
    // The writer refuses a chunk with more than 32767 waters or flower shapes
    // the same way; that many shapes take too long to make here.
    struct Case {
        int listed;  // texture list entries before a new file joins
        bool ok;
    };
    for (const Case& c : {Case{32767, true}, Case{32768, false}}) {
        SCOPED_TRACE(c.listed);
        auto t = built(2, 1, 8, 10, 1);
        for (int i = 0; i < c.listed; ++i)
            t->mTextures.push_back("t" + std::to_string(i) + ".png");
        // A file new to the list joins it while the block is written.
        t->getChunk(0)->mTextureFiles = {"new.png"};
        QXTerrainObj block;
        block.setBlock(0, 0, t.get());
        QXByteArray out;
        testing::internal::CaptureStdout();
        const bool ok = block.writeByteArray(out);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(said, "");
            auto bytes = std::make_shared<QXByteArray>();
            bytes->init(out.getPosition());
            std::memcpy(bytes->data(), out.data(), out.getPosition());
            auto back = built(2, 1, 8, 10, 1);
            back->mTextures = t->mTextures;
            EXPECT_TRUE(readBlock(back.get(), bytes, "x/0_0.terrain"));
            EXPECT_EQ(back->getChunk(0)->mTextureFiles, (std::vector<std::string>{"new.png"}));
            continue;
        }
        EXPECT_EQ(out.getPosition(), 0u) << "nothing written";
        EXPECT_EQ(said.rfind("TERRAIN_ERROR: block 0_0 ", 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(t->mTextures.size(), 32768u) << "the list is left as it was";
    }
}

// Numbers that are not finite, or sums that leave the float range, never
// reach the heights, colours, alpha words or the waters' and flowers'
// vertices.
TEST_F(TerrainTest, BrushesIgnoreNumbersThatAreNotFinite)
{
    QXScheduler scheduler;
    scheduler.elapsedTime = 100.0f;
    const float inf = INFINITY, nan = NAN, big = 3.0e38f;
    using Brush = std::function<void(QXTerrain*, QXPoint*)>;
    struct Case {
        const char* name;
        float x, y;
        Brush brush;
    };
    const Case cases[] = {
        {"height, infinite radius", 64, 64,
         [&](QXTerrain* t, QXPoint* p) { QXTerrainEditor::increaseHeightVals(t, p, inf, 5.0f); }},
        {"height, infinite strength", 64, 64,
         [&](QXTerrain* t, QXPoint* p) { QXTerrainEditor::increaseHeightVals(t, p, 64.0f, inf); }},
        {"height, NaN strength", 64, 64,
         [&](QXTerrain* t, QXPoint* p) { QXTerrainEditor::increaseHeightVals(t, p, 64.0f, nan); }},
        {"height, huge strength twice", 64, 64,
         [&](QXTerrain* t, QXPoint* p) {
             QXTerrainEditor::increaseHeightVals(t, p, 1.0e30f, big);
             QXTerrainEditor::increaseHeightVals(t, p, 1.0e30f, big);
         }},
        {"height, infinite point", inf, 64,
         [&](QXTerrain* t, QXPoint* p) { QXTerrainEditor::increaseHeightVals(t, p, 64.0f, 5.0f); }},
        {"levelling, infinite target", 64, 64,
         [&](QXTerrain* t, QXPoint* p) { QXTerrainEditor::increaseLevelling(t, p, 64.0f, inf, false); }},
        {"levelling, NaN radius", 64, 64,
         [&](QXTerrain* t, QXPoint* p) { QXTerrainEditor::increaseLevelling(t, p, nan, 3.0f, false); }},
        {"colour, infinite radius", 64, 64,
         [&](QXTerrain* t, QXPoint* p) { QXTerrainEditor::increaseColorVal(t, p, inf, 1.0f, 0x123456); }},
        {"shadow, infinite radius", 64, 64,
         [&](QXTerrain* t, QXPoint* p) { QXTerrainEditor::increaseShadowAlphaData(t, p, inf, 50.0f); }},
        {"blend, NaN strength", 64, 64,
         [&](QXTerrain* t, QXPoint* p) {
             QXTerrainEditor::increaseBlendAlphaData(t, p, 64.0f, 1.0f, "a.png");
             QXTerrainEditor::increaseBlendAlphaData(t, p, 64.0f, nan, "b.png");
         }},
        {"water, infinite level", 10, 10,
         [&](QXTerrain* t, QXPoint* p) { QXTerrainEditor::increaseWater(t, p, 0.0f, inf, 0xFF, "w.png"); }},
        {"water, NaN level", 10, 10,
         [&](QXTerrain* t, QXPoint* p) { QXTerrainEditor::increaseWater(t, p, 0.0f, nan, 0xFF, "w.png"); }},
        {"flower, infinite radius", 10, 10,
         [&](QXTerrain* t, QXPoint* p) { QXTerrainEditor::increaseFlower(t, p, inf, 8.0f, 0xFF, "f.png"); }},
        {"flower, NaN size", 10, 10,
         [&](QXTerrain* t, QXPoint* p) { QXTerrainEditor::increaseFlower(t, p, 4.0f, nan, 0xFF, "f.png"); }},
    };
    auto finite = [](const std::vector<float>& values) {
        return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = built(2, 2, 8, 32, 2);
        const std::vector<uint32_t> colours = t->mColorVals;
        QXPoint p;
        p.x = c.x;
        p.y = c.y;
        c.brush(t.get(), &p);
        EXPECT_TRUE(finite(t->mHeightVals));
        EXPECT_EQ(t->mColorVals, colours);
        for (QXTerrainChunk* chunk : t->mChunks)
            EXPECT_TRUE(finite(chunk->getVertices()));
        for (QXWater* w : t->mWaters) {
            EXPECT_TRUE(finite(w->getVertices()));
            EXPECT_TRUE(std::isfinite(w->mHeight));
        }
        for (QXFlower* f : t->mFlowers)
            EXPECT_TRUE(finite(f->getVertices()));
        // The word the blend brush paints only moves by finite weights.
        EXPECT_EQ(t->mAlphaData[static_cast<std::size_t>(2 + 2 * t->gridWidth())] & 0xFFFFFFu, 0xFFFFFFu);
    }
}

// The water brush's erase takes every water of the chunk, whatever its
// texture, and leaves the other chunks' waters.
TEST_F(TerrainTest, ErasingWaterTakesEveryWaterOfTheChunk)
{
    auto t = built(2, 1, 8, 32, 2);
    QXPoint first, second;
    first.x = 10.0f;
    first.y = 10.0f;
    second.x = 300.0f;
    second.y = 10.0f;
    for (const char* texture : {"a.png", "b.png", "c.png"})
        QXTerrainEditor::increaseWater(t.get(), &first, 0.0f, 150.0f, 0x0080FF, texture);
    QXTerrainEditor::increaseWater(t.get(), &second, 0.0f, 150.0f, 0x0080FF, "a.png");
    ASSERT_EQ(t->mWaters.size(), 4u);
    QXWeakRef<QXWater> kept(t->mWaters[3]);
    QXTerrainEditor::increaseWater(t.get(), &first, 0.0f, 0.0f, 0, "", true);
    ASSERT_EQ(t->mWaters.size(), 1u);
    EXPECT_EQ(t->mWaters[0], kept.get());
    EXPECT_EQ(t->mWaters[0]->mChunkIndex, 1);
}

// Outside the editor, or for a terrain no scene holds, new waters show in
// the engine's effect layer and new flowers in its map layer, not in the
// terrain's own layers.
TEST_F(TerrainTest, EditedShapesOutsideTheEditorGoToTheEngineLayers)
{
    QXScheduler scheduler;
    scheduler.elapsedTime = 100.0f;
    const bool saved = QXAssets::FOR_EDITOR;
    for (bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "editor without a scene" : "outside the editor");
        QXAssets::FOR_EDITOR = editor;
        QXSprite layer;
        auto t = built(2, 1, 8, 32, 2);
        t->setLayers(&layer, &layer, &layer);
        QXPoint p;
        p.x = 10.0f;
        p.y = 10.0f;
        QXTerrainEditor::increaseWater(t.get(), &p, 0.0f, 150.0f, 0x0080FF, "w.png");
        QXTerrainEditor::increaseFlower(t.get(), &p, 4.0f, 8.0f, 0xFFFFFF, "f.png");
        ASSERT_EQ(t->mWaters.size(), 1u);
        ASSERT_EQ(t->mFlowers.size(), 1u);
        EXPECT_EQ(t->mWaters[0]->getParent(), QXLayer::effectLayer());
        EXPECT_EQ(t->mFlowers[0]->getParent(), QXLayer::mapLayer());
        t.reset();
        EXPECT_EQ(layer.numChildren(), 0);
    }
    QXAssets::FOR_EDITOR = saved;
}

// The flower brush counts its frames' time, as one second at most: a long
// frame (a huge scheduler speed) plants ten flowers, not one per tenth of a
// second of it, and a frame too long for any count to hold does not stop
// the brush for good.
TEST_F(TerrainTest, FlowerBrushAfterALongFrameCountsOneSecondAtMost)
{
    QXScheduler scheduler;
    auto t = built(1, 1, 8, 32, 1);
    QXPoint p;
    p.x = 100.0f;
    p.y = 100.0f;
    auto planted = [&] {
        std::size_t n = 0;
        for (QXFlower* f : t->mFlowers)
            n += f->items().size();
        return n;
    };
    // Clears whatever an earlier test left counted.
    scheduler.elapsedTime = 0.0f;
    QXTerrainEditor::increaseFlower(t.get(), &p, 4.0f, 8.0f, 0xFFFFFF, "f.png", true);
    struct Case {
        float frameMs;
        std::size_t more;
    };
    const Case cases[] = {{5000.0f, 10},  {100.0f, 1}, {1.0e12f, 10}, {100.0f, 1},
                          {INFINITY, 10}, {NAN, 0},    {200.0f, 2}};
    for (const Case& c : cases) {
        const std::size_t before = planted();
        scheduler.elapsedTime = c.frameMs;
        QXTerrainEditor::increaseFlower(t.get(), &p, 4.0f, 8.0f, 0xFFFFFF, "f.png");
        EXPECT_EQ(planted() - before, c.more) << c.frameMs << " ms";
    }
}

// The asset queue hands a block request whatever it built from the url: with
// RES_PUSH on, the raw bytes. The terrain takes only a block object the
// queue holds for the url, and reads it once it is there.
TEST_F(TerrainTest, BlockCompletionsTakeOnlyBlockObjects)
{
    QXStepLoader loader;
    QXAssets assets;
    assets.useModules(testModules());
    auto source = built(1, 1, 8, 10, 1);
    source->mHeightVals.assign(source->mHeightVals.size(), 3.0f);
    source->genHeightVal();
    Bytes block = writeBlock(source.get(), 0, 0);
    const bool saved = QXAssets::RES_PUSH;
    for (bool push : {true, false}) {
        SCOPED_TRACE(push ? "raw bytes pushed" : "block objects");
        QXAssets::RES_PUSH = push;
        // The queue holds the bytes: the request completes at once.
        const std::string url = "blocks/0_0.terrain";
        auto kept = std::make_unique<QXByteArray>(*block);
        kept->resUrl = url;
        assets.ByteArrays.put(url, QXAssets::shareBytes(std::move(kept)));
        std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
        ASSERT_TRUE(t->initWithSize(1, 1, 8, 10, 1, false));
        t->loadBlocks("blocks/");
        auto* read = dynamic_cast<QXTerrainObj*>(assets.getTerrainObj(url));
        if (push) {
            EXPECT_EQ(read, nullptr) << "bytes pushed raw build no block";
            EXPECT_FALSE(t->getChunk(0)->isInited());
            continue;
        }
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->boundTerrain(), t.get());
        while (loader.loadStep()) {
        }
        EXPECT_TRUE(t->getChunk(0)->isInited());
        EXPECT_EQ(t->getHeightVal(5.0f, 5.0f), 3.0f);
        t.reset();
        // Taken out of the queue's table, the block is its remover's to free.
        assets.removeResource(url);
        QXLifetime::free(read);
    }
    QXAssets::RES_PUSH = saved;
}

}  // namespace
