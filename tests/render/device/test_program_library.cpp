// Every program of the image and simple families compiles and links on the
// device, and reads exactly the uniforms and samplers its row names.
#include "DeviceTestSupport.h"

#include <algorithm>
#include <set>

#include "d3d9/D3D9Shim.h"
#include "render/QXProgramCache.h"
#include "render/d3d9/DirectX9Program.h"

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

namespace {

struct ProgramRow {
    int id;
    std::set<std::string> uniforms;  // vertex and pixel, samplers as textureN
};

std::set<std::string> join(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Written from the library's table, independently of the composer.
std::vector<ProgramRow> imageRows()
{
    const std::set<std::string> quad = {"mvpMatrix", "acolor", "addcolor", "texture0"};
    const std::set<std::string> grid = join(quad, {"sizeGrid"});
    const std::set<std::string> gray = {"grayParams"};
    const std::set<std::string> effects[5] = {
        gray,
        {"blurOffset"},
        {"warpParams", "texture1"},
        {"warpParams", "texture1"},
        {"motionblurOffset", "blurOffset"},
    };
    const std::set<std::string> bloom = {"bloomParams", "bloomColor", "texture2"};
    const std::set<std::string> depthBloom = join(bloom, {"depthOffset", "texture3"});
    std::vector<ProgramRow> rows = {
        {700, quad},
        {703, join(quad, {"colortest", "grayParams"})},
        {715, join(quad, {"gaussianOffset", "gaussianParams"})},
        {716, join(quad, {"gaussianOffset", "gaussianParams"})},
        {717, join(quad, bloom)},
        {718, join(quad, depthBloom)},
        {740, grid},
        {741, join(grid, gray)},
        {742, join(quad, {"uvanim"})},
        {743, join(quad, {"uvanim", "grayParams"})},
        {744, join(grid, {"uvanim"})},
        {745, join(grid, {"uvanim", "grayParams"})},
        {746, join(quad, {"flowTime"})},
        {747, join(quad, {"flowTime", "grayParams"})},
    };
    for (int e = 0; e < 5; ++e) {
        rows.push_back({710 + e, join(quad, effects[e])});
        rows.push_back({720 + e, join(join(quad, effects[e]), bloom)});
        rows.push_back({730 + e, join(join(quad, effects[e]), depthBloom)});
    }
    return rows;
}

std::vector<ProgramRow> simpleRows()
{
    std::vector<ProgramRow> rows;
    for (int tens = 1; tens <= 2; ++tens)
        for (int units = 0; units <= 3; ++units) {
            std::set<std::string> uniforms = {"mvpMatrix", "acolor", "texture0"};
            if (units & 1)
                uniforms.insert("boneMatrices");
            if (units & 2)
                uniforms.insert("uvanim");
            if (tens == 2)
                uniforms.insert("colortest");
            rows.push_back({300 + tens * 10 + units, uniforms});
        }
    return rows;
}

}  // namespace

// One test walks every row: each test case is a process with its own window,
// so a case per id would cost more than the checks themselves.
TEST(ProgramLibraryTest, EveryImageAndSimpleProgramLinksAndReadsExactlyItsUniforms)
{
    std::vector<ProgramRow> rows = imageRows();
    std::vector<ProgramRow> simple = simpleRows();
    rows.insert(rows.end(), simple.begin(), simple.end());
    for (const ProgramRow& row : rows) {
        SCOPED_TRACE("program " + std::to_string(row.id));
        QXProgram* program = QXProgramCache::instance()->getProgram(row.id);
        ASSERT_NE(program, nullptr);
        DirectX9Program* compiled = static_cast<DirectX9Program*>(program);
        std::vector<std::string> active;
        ASSERT_TRUE(D3D9Shim_GetActiveUniforms(DeviceEnvironment::context->device, compiled->vertexShader,
                                               compiled->pixelShader, &active));
        EXPECT_EQ(std::set<std::string>(active.begin(), active.end()), row.uniforms);
    }
}

TEST(ProgramCacheTest, KeepsOneProgramPerIdUntilDispose)
{
    QXProgramCache* cache = QXProgramCache::instance();
    QXProgram* first = cache->getProgram(700);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache->getProgram(700), first);
    size_t kept = cache->compiledCount();
    EXPECT_EQ(cache->getProgram(8), nullptr);
    EXPECT_EQ(cache->getProgram(8), nullptr);
    EXPECT_EQ(cache->compiledCount(), kept);
    cache->dispose();
    EXPECT_EQ(cache->compiledCount(), 0u);
    EXPECT_NE(cache->getProgram(700), nullptr);
    EXPECT_EQ(cache->compiledCount(), 1u);
}

TEST(ProgramCacheTest, LibraryHoldsExactlyTheImageAndSimpleIds)
{
    QXProgramCache::instance();
    std::set<int> expected;
    for (const ProgramRow& row : imageRows())
        expected.insert(row.id);
    for (const ProgramRow& row : simpleRows())
        expected.insert(row.id);
    std::set<int> held;
    for (const auto& entry : sProgramSources)
        if (!entry.second.first.empty())
            held.insert(entry.first);
    EXPECT_EQ(held, expected);
    EXPECT_EQ(expected.size(), 29u + 8u);
}
