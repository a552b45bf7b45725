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
    ProgramSources library;
    fillProgramSources(library);
    std::set<int> expected;
    for (const auto& row : expectedPrograms())
        expected.insert(row.first);
    std::set<int> held;
    for (const auto& entry : library)
        if (!entry.second.first.empty())
            held.insert(entry.first);
    EXPECT_EQ(held, expected);
    EXPECT_EQ(expected.size(), 517u);
}

// The cache fills the library a family at a time: asking for any id (with
// or without variant bits) brings exactly the texts the whole library has
// for it, and leaves the other families out until asked for.
TEST(ProgramCacheTest, FamiliesFilledOnDemandHoldTheWholeLibrarysTexts)
{
    ProgramSources whole;
    fillProgramSources(whole);
    ProgramSources families[kProgramFamilyCount];
    for (int family = 0; family < kProgramFamilyCount; ++family) {
        fillProgramFamily(families[family], family);
        EXPECT_FALSE(families[family].empty()) << family;
        EXPECT_LT(families[family].size(), whole.size()) << family;
        // What a family puts is the whole library's, texts and all.
        for (const auto& put : families[family]) {
            ASSERT_EQ(whole.count(put.first), 1u) << put.first;
            EXPECT_EQ(put.second, whole[put.first]) << put.first;
        }
    }
    // Every id, with or without variant bits, leads to the family that puts
    // it.
    for (const auto& entry : whole)
        for (int bits : {0, static_cast<int>(kProgramVariantBits)}) {
            const int family = programFamilyOf(entry.first | bits);
            ASSERT_GE(family, 0) << entry.first;
            ASSERT_LT(family, kProgramFamilyCount) << entry.first;
            EXPECT_EQ(families[family].count(entry.first), 1u) << entry.first << " in family " << family;
        }
    // Filled on demand, once a family: together they are the whole library.
    ProgramSources joined;
    unsigned filled = 0;
    for (const auto& entry : whole) {
        const size_t before = joined.size();
        const bool known = (filled & (1u << programFamilyOf(entry.first))) != 0;
        fillProgramFamilyOf(joined, entry.first, filled);
        EXPECT_EQ(joined.size() == before, known) << entry.first;
    }
    EXPECT_EQ(joined, whole);
    EXPECT_EQ(filled, (1u << kProgramFamilyCount) - 1);
    for (int id : {-1, 1900, 9999}) {
        EXPECT_EQ(programFamilyOf(id), -1) << id;
        ProgramSources none;
        unsigned nothing = 0;
        fillProgramFamilyOf(none, id, nothing);
        EXPECT_TRUE(none.empty()) << id;
        EXPECT_EQ(nothing, 0u) << id;
    }
}

// A run drawing with one family keeps the texts of that family only; the
// warm-up list and variants find their family's texts through the cache.
TEST(ProgramCacheTest, CacheKeepsTheTextsOfTheFamiliesItWasAskedFor)
{
    // Each case runs in a process of its own under ctest, where nothing has
    // asked for a program yet; run together, earlier cases have filled more.
    const bool fresh = sProgramSources.empty();
    QXProgramCache* cache = QXProgramCache::instance();
    ASSERT_NE(cache->getProgram(310 | PROGRAM_OPAQUE_TEXTURE), nullptr);
    EXPECT_EQ(sProgramSources.count(310), 1u);
    if (fresh) {
        EXPECT_EQ(sProgramSources.count(500), 0u);
        EXPECT_EQ(sProgramSources.count(1000), 0u);
        EXPECT_EQ(sProgramSources.count(0), 0u);
    }
    EXPECT_EQ(canonicalProgramId(QXProgramCache::sourcesFor(1000), 1000), 1000);
    EXPECT_EQ(sProgramSources.count(1000), 1u);
    cache->dispose();
}
