// Every program of the shader library compiles and links on the device, and
// reads exactly the uniforms and samplers its family and digits name.
#include "DeviceTestSupport.h"
#include "ProgramTable.h"

#include <algorithm>
#include <set>

#include "d3d9/D3D9Shim.h"
#include "render/QXProgramCache.h"
#include "render/d3d9/DirectX9Program.h"

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

namespace {

// Compiles and links the id and lists what the linked program really reads.
std::set<std::string> activeUniforms(int id)
{
    QXProgram* program = QXProgramCache::instance()->getProgram(id);
    if (!program)
        return {"(no program)"};
    DirectX9Program* compiled = static_cast<DirectX9Program*>(program);
    std::vector<std::string> active;
    if (!D3D9Shim_GetActiveUniforms(DeviceEnvironment::context->device, compiled->vertexShader, compiled->pixelShader,
                                    &active))
        return {"(does not link)"};
    return std::set<std::string>(active.begin(), active.end());
}

}  // namespace

// One test walks every id: each test case is a process with its own window,
// so a case per id would cost more than the checks themselves.
TEST(ProgramLibraryTest, EveryProgramLinksAndReadsExactlyTheUniformsOfItsFamilyAndDigits)
{
    for (const auto& row : expectedPrograms()) {
        SCOPED_TRACE("program " + std::to_string(row.first));
        EXPECT_EQ(activeUniforms(row.first), row.second);
    }
    QXProgramCache::instance()->dispose();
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

TEST(ProgramCacheTest, LibraryHoldsExactlyTheFamiliesIds)
{
    QXProgramCache::instance();
    std::set<int> expected;
    for (const auto& row : expectedPrograms())
        expected.insert(row.first);
    std::set<int> held;
    for (const auto& entry : sProgramSources)
        if (!entry.second.first.empty())
            held.insert(entry.first);
    EXPECT_EQ(held, expected);
    EXPECT_EQ(expected.size(), 517u);
}
