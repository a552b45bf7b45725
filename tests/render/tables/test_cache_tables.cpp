// The declaration recipes, the program cache's bookkeeping, the constant-id
// table and the shared setters, checked on the null device.
#include <gtest/gtest.h>

#include <map>

#include "core/QXColor.h"
#include "core/QXScheduler.h"
#include "render/QXCamera.h"
#include "render/QXDeclarationCache.h"
#include "render/QXProgramCache.h"
#include "render/QXRenderContext.h"
#include "render/QXShaderConstants.h"
#include "render/null/NullContext.h"
#include "render/null/NullDeclaration.h"

namespace {

// The caches are process-wide singletons, so each test starts with no cached declarations and
// leaves both caches empty. The device is a member, built before SetUp and destroyed after
// TearDown, so the caches are emptied while it still exists.
class TablesTest : public testing::Test {
protected:
    void SetUp() override { QXDeclarationCache::instance()->dispose(); }
    void TearDown() override
    {
        QXDeclarationCache::instance()->dispose();
        QXProgramCache::instance()->dispose();
    }
    NullContext device;
    // Must stay below device: members are initialised in declaration order and this one reads it.
    const NullDeviceStats& stats = device.stats();
};

using RecordedElement = NullVertexElement;

// The cast is unchecked. It holds because these tests run on the null device, which makes the
// declarations the cache hands out.
const NullDeclaration* fake(QXDeclaration* declaration)
{
    return static_cast<const NullDeclaration*>(declaration);
}

}  // namespace

TEST_F(TablesTest, EveryKindAddsItsElementCount)
{
    // Maps each kind to the number of elements its recipe adds. The numbering has gaps: 8, for
    // one, is no kind, as a later test relies on.
    const std::map<int, size_t> counts = {{0, 3},  {1, 5},  {2, 4},  {3, 6},  {4, 4},  {5, 6},  {6, 3},  {7, 5},
                                          {10, 4}, {11, 6}, {12, 5}, {13, 7}, {14, 5}, {15, 7}, {16, 4}, {17, 6},
                                          {20, 2}, {21, 3}, {30, 2}, {31, 3}, {32, 3}, {40, 4}, {41, 3}, {50, 3},
                                          {51, 5}, {52, 1}, {60, 5}, {61, 3}, {62, 4}};
    for (const auto& entry : counts) {
        QXDeclaration* declaration = QXDeclarationCache::instance()->getDeclaration(entry.first);
        ASSERT_NE(declaration, nullptr) << "kind " << entry.first;
        EXPECT_EQ(fake(declaration)->elements.size(), entry.second) << "kind " << entry.first;
    }
    // The map's keys are unique and SetUp emptied the cache, so creations equal the number of
    // kinds asked for.
    EXPECT_EQ(stats.declarationsCreated, static_cast<int>(counts.size()));
}

TEST_F(TablesTest, Kind13AddsBonesFirstThenTheTangentMeshAndItsColour)
{
    // The comparison covers the order of adding as well as the contents: streams 4 and 5 come
    // first, then 0 to 3, then 6. Each element has a stream of its own, which is why all the
    // offsets are 0.
    const std::vector<RecordedElement> expected = {{4, 0, 3, 4}, {5, 0, 3, 5}, {0, 0, 2, 0}, {1, 0, 1, 1},
                                                   {2, 0, 2, 2}, {3, 0, 2, 3}, {6, 0, 3, 6}};
    EXPECT_EQ(fake(QXDeclarationCache::instance()->getDeclaration(13))->elements, expected);
}

// Offsets count floats, not bytes. Elements are listed in the order they are added, not by offset:
// in the terrain kind the uv at 7 comes before the colour at 3.
TEST_F(TablesTest, InterleavedKindsPlaceElementsAtTheirFloatOffsets)
{
    // position, colour, uv, normal, second colour
    const std::vector<RecordedElement> terrain = {
        {0, 0, 2, 0}, {1, 7, 1, 0}, {2, 3, 3, 0}, {3, 9, 2, 0}, {4, 12, 3, 0}};
    EXPECT_EQ(fake(QXDeclarationCache::instance()->getDeclaration(60))->elements, terrain);
    // The last element is read from stream 1, so its offset starts again at 0 while the other
    // three share stream 0 at 0, 3 and 7.
    const std::vector<RecordedElement> particle = {{0, 0, 2, 0}, {2, 3, 3, 0}, {3, 7, 3, 0}, {1, 0, 2, 1}};
    EXPECT_EQ(fake(QXDeclarationCache::instance()->getDeclaration(40))->elements, particle);
}

TEST_F(TablesTest, DeclarationsAreMadeOncePerKindAndUnknownKindsStayNull)
{
    QXDeclarationCache* cache = QXDeclarationCache::instance();
    QXDeclaration* first = cache->getDeclaration(10);
    EXPECT_EQ(cache->getDeclaration(10), first);
    EXPECT_EQ(stats.declarationsCreated, 1);
    // Taken before the unknown kind is asked for, to show that a failed lookup leaves no stray
    // elements behind for the next declaration to pick up.
    int added = stats.elementsAdded;
    EXPECT_EQ(cache->getDeclaration(8), nullptr);
    EXPECT_EQ(cache->getDeclaration(8), nullptr);
    EXPECT_EQ(stats.elementsAdded, added);
    EXPECT_EQ(stats.declarationsCreated, 1);

    // Kinds 32 and 61 have equal recipes, yet the cache is keyed by kind and not by content, so
    // they stay two objects.
    QXDeclaration* a = cache->getDeclaration(32);
    QXDeclaration* b = cache->getDeclaration(61);
    EXPECT_NE(a, b);
    EXPECT_EQ(fake(a)->elements, fake(b)->elements);
}

// Plain TEST rather than the fixture, whose device member would already have made a context. The
// null answer given without a context must not be remembered as the result for kind 10, or the
// second request would fail too.
TEST(DeclarationCacheTest, AKindAskedForBeforeAContextExistsIsMadeOnceOneDoes)
{
    QXDeclarationCache* cache = QXDeclarationCache::instance();
    cache->dispose();
    ASSERT_EQ(QXContext::instance, nullptr);
    EXPECT_EQ(cache->getDeclaration(10), nullptr);
    NullContext device;
    QXDeclaration* made = cache->getDeclaration(10);
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(cache->getDeclaration(10), made);
    // The singleton outlives the local device, so it is emptied before the device goes out of
    // scope.
    cache->dispose();
}

TEST_F(TablesTest, ProgramCacheCompilesOnceAndAgainAfterDispose)
{
    QXProgramCache* cache = QXProgramCache::instance();
    // The fixture's SetUp clears only the declarations, so the program cache is emptied here to
    // make the first request a real creation.
    cache->dispose();
    QXProgram* first = cache->getProgram(700);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache->getProgram(700), first);
    EXPECT_EQ(stats.programsCreated, 1);
    // An id with no program gives null and creates nothing, so the count stays at 1.
    EXPECT_EQ(cache->getProgram(8), nullptr);
    EXPECT_EQ(stats.programsCreated, 1);
    cache->dispose();
    EXPECT_EQ(stats.programsDisposed, 1);
    // dispose() drops the programs but leaves the cache usable: the same id is simply built again,
    // which takes the count to 2.
    EXPECT_NE(cache->getProgram(700), nullptr);
    EXPECT_EQ(stats.programsCreated, 2);
}

TEST(ShaderConstantsTest, IdsNameTheirUniforms)
{
    const std::map<int, const char*> names = {
        {CONST_MVP_MATRIX, "mvpMatrix"},      {CONST_BONE_MATRICES, "boneMatrices"},
        {CONST_SIZE_GRID, "sizeGrid"},        {CONST_FEEDBACKS, "feedbacks"},
        {CONST_GRAY_PARAMS, "grayParams"},    {CONST_GAUSSIAN_PARAMS, "gaussianParams"},
        {CONST_SHADOW_MATRIX, "shadowMatrix"}};
    for (const auto& entry : names)
        EXPECT_STREQ(shaderConstantName(entry.first), entry.second);
    // Ids start at 0, so the last one is 52 and the count is 53. Adding or removing an id moves
    // these numbers.
    EXPECT_EQ(CONST_SHADOW_MATRIX, 52);
    EXPECT_EQ(SHADER_CONSTANT_COUNT, 53);
}

TEST_F(TablesTest, SettersSendTheirPixelVectors)
{
    QXScheduler scheduler;
    // The flow time expected below comes from this clock: 4000 at a speed of 0.5 gives 4000 * 0.5
    // / 1000 = 2.0.
    scheduler.runningTime = 4000.0f;
    struct Case {
        const char* name;
        void (*call)();
        int id;
        std::vector<float> xyz;
    };
    // Expected values are the leading components only; a shorter list leaves the rest unchecked.
    // Patch params go out reordered, (0.3, 4.0, 0.1) as (0.3, 0.1, 4.0). The flow and lamp colours
    // are multiplied by their last argument, so (1, 0.5, 0.25) times 2 is sent as (2, 1, 0.5),
    // while the lamp position passes its fourth value through unchanged.
    const Case cases[] = {
        {"flow time", [] { setFlowTimeConstant(0.5f, 0.0f); }, CONST_FLOW_TIME, {2.0f, 0.0f}},
        {"patch params", [] { setPatchParamsConstant(0.3f, 4.0f, 0.1f); }, CONST_PATCH_PARAMS, {0.3f, 0.1f, 4.0f}},
        {"patch colour", [] { setPatchColorConstant(0.1f, 0.2f, 0.3f); }, CONST_PATCH_COLOR, {0.1f, 0.2f, 0.3f}},
        {"flow colour", [] { setFlowColorConstant(1.0f, 0.5f, 0.25f, 2.0f); }, CONST_FLOW_COLOR, {2.0f, 1.0f, 0.5f}},
        {"gray params", [] { setGrayParamsConstant(); }, CONST_GRAY_PARAMS, {0.299f, 0.587f, 0.114f, 0.0f}},
        {"lamp colour",
         [] { setLampColorConstant(1.0f, 0.5f, 0.25f, 2.0f); },
         CONST_LAMP_COLOR,
         {2.0f, 1.0f, 0.5f, 0.0f}},
        {"lamp position",
         [] { setLampPosConstant(1.0f, 2.0f, 3.0f, 40.0f); },
         CONST_LAMP_POS,
         {1.0f, 2.0f, 3.0f, 40.0f}},
    };
    for (const Case& c : cases) {
        // The counter runs on through all the cases, so each setter is judged by the difference it
        // makes: exactly one write.
        const int writes = stats.constantWrites;
        c.call();
        ASSERT_EQ(stats.constantWrites - writes, 1) << c.name;
        EXPECT_TRUE(device.getConstants(0, c.id).empty()) << c.name << " reached the vertex stage";
        const std::vector<float>& sent = device.getConstants(1, c.id);
        // Stops the test before the loop below could index past a vector that was sent short.
        ASSERT_EQ(sent.size(), 4u) << c.name;
        for (size_t i = 0; i < c.xyz.size(); ++i)
            EXPECT_FLOAT_EQ(sent[i], c.xyz[i]) << c.name << " component " << i;
    }
}

TEST_F(TablesTest, SettersOfTheGlobalSettingsSendWhatTheDrawsNeed)
{
    // These settings and the camera are global to the process, so their values are kept here and
    // put back at the end for the tests that follow.
    const QXVector4 savedAmbient = QXRenderContext::sLightAmbient;
    const QXVector4 savedDiffuse = QXRenderContext::sLightDiffuse;
    const QXVector3 savedSpecularDir = QXRenderContext::sSpecularDir;
    QXRenderContext::sLightAmbient = {0.6f, 0.6f, 0.6f, 1.0f};
    QXRenderContext::sLightDiffuse = {0.2f, 0.3f, 0.4f, 1.0f};
    QXRenderContext::sSpecularDir = {0.0f, 0.0f, 1.0f};
    // A reference into the render camera, so the assignment below moves the eye that the camera
    // setter sends. The copy in savedEye is what allows it to be restored.
    QXVector3& eye = QXCamera::getRenderCamera().getEye();
    const QXVector3 savedEye = eye;
    eye = {3.0f, -4.0f, 5.0f};
    // Static so that the captureless lambdas below can name them; a lambda with captures would not
    // convert to the plain function pointer in Case.
    static const QXColor red(1.0f, 0.0f, 0.0f, 1.0f);
    static const QXColor grey(0.5f, 0.5f, 0.5f, 1.0f);
    struct Case {
        const char* name;
        void (*call)();
        int id;
        std::vector<float> expected;  // leading components that must match
    };
    // Worked from the settings above: red at 0.5 gives 0.6 + 1 * 0.5 = 1.1 in the first component
    // and leaves 0.6 in the others. With a null colour the diffuse setting is sent as it is. Grey
    // at 0.2 gives 0.6 + 0.5 * 0.2 = 0.7. Specular is 0.5 * 2 = 1 with the power 16 in the fourth
    // component, and the specular direction is sent negated.
    const Case cases[] = {
        // The diffuse setter adds to the ambient setting, not the diffuse one.
        {"diffuse with colour", [] { setLightDiffuseConstant(&red, 0.5f); }, CONST_LIGHT_DIFFUSE, {1.1f, 0.6f, 0.6f}},
        {"diffuse without colour",
         [] { setLightDiffuseConstant(nullptr, 0.5f); },
         CONST_LIGHT_DIFFUSE,
         {0.2f, 0.3f, 0.4f, 1.0f}},
        {"ambient with colour", [] { setLightAmbientConstant(&grey, 0.2f); }, CONST_LIGHT_AMBIENT, {0.7f, 0.7f, 0.7f}},
        {"specular power",
         [] { setSpecularColorConstant(&grey, 2.0f, 16); },
         CONST_SPECULAR_COLOR,
         {1.0f, 1.0f, 1.0f, 16.0f}},
        {"specular direction", [] { setSpecularDirConstant(); }, CONST_SPECULAR_DIR, {0.0f, 0.0f, -1.0f}},
        {"fog off", [] { setFogParamsConstant(true); }, CONST_FOG_PARAMS, {100000.0f}},
        {"camera", [] { setCameraPosConstant(); }, CONST_CAMERA_POS, {3.0f, -4.0f, 5.0f}},
    };
    for (const Case& c : cases) {
        const int writes = stats.constantWrites;
        c.call();
        ASSERT_EQ(stats.constantWrites - writes, 1) << c.name;
        EXPECT_TRUE(device.getConstants(0, c.id).empty()) << c.name << " reached the vertex stage";
        const std::vector<float>& sent = device.getConstants(1, c.id);
        ASSERT_EQ(sent.size(), 4u) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_FLOAT_EQ(sent[i], c.expected[i]) << c.name << " " << i;
    }
    // The table compares from the first component on, so the third one is checked by itself here.
    setFogParamsConstant(true);
    EXPECT_FLOAT_EQ(device.getConstants(1, CONST_FOG_PARAMS)[2], 1.0f);
    eye = savedEye;
    QXRenderContext::sLightAmbient = savedAmbient;
    QXRenderContext::sLightDiffuse = savedDiffuse;
    QXRenderContext::sSpecularDir = savedSpecularDir;
}
