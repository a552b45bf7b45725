// The frame's glow step on the real device: a glowing entity in the map
// layer is drawn by its own render, queues its glow record, and the layer
// draws the rim glow over it after its tree; the same entity without glow,
// or with a record whose entity is gone, leaves the frame as the plain body.
#include "tests/render/device/DeviceTestSupport.h"

#include <cmath>
#include <memory>

#include "ModelFixtures.h"
#include "character/CharacterModule.h"
#include "character/QXEntity.h"
#include "core/QXByteArray.h"
#include "display/QXGlowRecord.h"
#include "display/QXLayer.h"
#include "display/QXRenderStateStack.h"
#include "model/QXMesh.h"
#include "model/QXRenderChunk.h"
#include "render/QXCamera.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "tests/support/TestModules.h"

namespace {

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

constexpr uint32_t kBackground = 0xFF000000u;

int channel(uint32_t argb, int shift)
{
    return static_cast<int>((argb >> shift) & 0xFF);
}

// The glow's colour is cyan: over the white body it lowers red against blue.
bool tinted(uint32_t argb)
{
    return channel(argb, 0) - channel(argb, 16) > 16;
}

struct FrameCounts {
    int covered = 0;
    int tinted = 0;
};

FrameCounts countOf(const QXBitmapData& frame)
{
    FrameCounts counts;
    for (int y = 0; y < frame.getHeight(); ++y) {
        for (int x = 0; x < frame.getWidth(); ++x) {
            const uint32_t pixel = frame.getPixel(x, y);
            counts.covered += pixel != kBackground;
            counts.tinted += tinted(pixel);
        }
    }
    return counts;
}

class GlowPixelTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        registerCharacterModule(testModules());
        QXContext::frameEnded = false;
        modelfix::Mesh body = modelfix::cubeMesh();
        body.chunks.resize(1);
        const std::string data = modelfix::writeMesh(body);
        auto bytes = std::make_shared<QXByteArray>();
        bytes->init(static_cast<uint32_t>(data.size()));
        std::copy(data.begin(), data.end(), bytes->data());
        ASSERT_TRUE(cube.readHeader(bytes, "m/cube.mesh", ""));
        for (int i = 0; i < 1000 && !cube.isLoaded(); ++i)
            cube.loadStep();
        ASSERT_TRUE(cube.isLoaded());
        QXCamera& camera = QXCamera::sceneCamera();
        camera.lookAt(5, -6, 5, 0, 0, 1);
        camera.perspective(45, kTargetSize, kTargetSize, 0.5f, 100);
        entity = new QXEntity();
        entity->mesh.reset(&cube);
        entity->axisBox.mergeBox(cube.axisBox);
        entity->onMeshLoaded(nullptr);
        QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
        for (QXRenderChunk* chunk : entity->renderChunks)
            chunk->texture.reset(white);
        QXLayer::mapLayer()->addChild(entity);
    }
    void TearDown() override
    {
        if (entity) {
            QXLayer::mapLayer()->removeChild(entity, false);
            entity->reset();
            delete entity;
        }
        QXRenderer::sSimpleGlow = simpleGlow;
        QXGlowRecord::list().clear();
        DeviceTest::TearDown();
    }

    // One frame of the map layer: its tree, then its glow step.
    QXBitmapData frame()
    {
        ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        stack.reset();
        QXLayer::mapLayer()->render(&stack);
        return readBack(target);
    }

    const bool simpleGlow = QXRenderer::sSimpleGlow;
    QXMesh cube;
    QXEntity* entity = nullptr;
    QXRenderStateStack stack;
};

}  // namespace

TEST_F(GlowPixelTest, AGlowingEntityIsTintedByTheGlowStepAndAPlainOneIsNot)
{
    const FrameCounts plain = countOf(frame());
    ASSERT_GT(plain.covered, kTargetSize * kTargetSize / 20) << "the cube is in view";
    EXPECT_EQ(plain.tinted, 0) << "the white body alone";

    entity->setShowGlow(true);
    QXRenderer::sSimpleGlow = false;
    const int trianglesBefore = stack.triangles;
    const FrameCounts glowing = countOf(frame());
    EXPECT_EQ(glowing.covered, plain.covered) << "the glow covers the body's pixels and no others";
    EXPECT_GT(glowing.tinted, plain.covered / 2);
    EXPECT_GT(stack.triangles, trianglesBefore) << "the glow step drew the body's triangles once more";
    EXPECT_TRUE(QXGlowRecord::list().empty()) << "the map layer empties the list it drew";

    // Simple glow draws a faint ghost instead: white over the white body,
    // where only the alpha it leaves in the target shows it.
    QXRenderer::sSimpleGlow = true;
    const QXBitmapData ghosted = frame();
    const FrameCounts ghostCounts = countOf(ghosted);
    EXPECT_EQ(ghostCounts.covered, plain.covered);
    EXPECT_EQ(ghostCounts.tinted, 0);
    int blended = 0;
    for (int y = 0; y < kTargetSize; ++y) {
        for (int x = 0; x < kTargetSize; ++x)
            blended += channel(ghosted.getPixel(x, y), 24) < 0xF0;
    }
    EXPECT_GT(blended, 0) << "the ghost drew over the body";
}

TEST_F(GlowPixelTest, ARecordWhoseEntityIsGoneDrawsNothing)
{
    // The entity queues its record in the map layer's tree; when it is
    // deleted before the glow step would draw it, the frame shows no glow.
    entity->setShowGlow(true);
    QXRenderStateStack queued;
    entity->render(&queued);
    ASSERT_EQ(QXGlowRecord::list().size(), 1u);
    QXLayer::mapLayer()->removeChild(entity, false);
    entity->reset();
    delete entity;
    entity = nullptr;
    const FrameCounts empty = countOf(frame());
    EXPECT_EQ(empty.covered, 0);
    EXPECT_TRUE(QXGlowRecord::list().empty());
}

namespace {

int differing(const QXBitmapData& a, const QXBitmapData& b)
{
    int count = 0;
    for (int y = 0; y < kTargetSize; ++y) {
        for (int x = 0; x < kTargetSize; ++x)
            count += a.getPixel(x, y) != b.getPixel(x, y);
    }
    return count;
}

}  // namespace

// The glow step lights the rim from the direction the script gave; the
// turned direction is the lit pass's outline, and no concern of this step.
TEST_F(GlowPixelTest, TheGlowFollowsTheDirectionTheScriptGave)
{
    const QXVector3 savedGiven = QXRenderContext::sGlowDirGiven;
    const QXVector3 savedTurned = QXRenderContext::sGlowDir;
    entity->setShowGlow(true);
    QXRenderer::sSimpleGlow = false;
    // Where both agree, the frames of a glow toward +x and toward +z.
    QXRenderContext::sGlowDirGiven = QXRenderContext::sGlowDir = QXVector3(1, 0, 0);
    const QXBitmapData towardX = frame();
    QXRenderContext::sGlowDirGiven = QXRenderContext::sGlowDir = QXVector3(0, 0, 1);
    const QXBitmapData towardZ = frame();
    ASSERT_GT(differing(towardX, towardZ), kTargetSize) << "the direction shows in the frame";

    // The script gives +x: the step draws the frame of +x, whatever the
    // turned direction is.
    QXRenderContext::setGlowDirection(2, 0, 0);
    EXPECT_FLOAT_EQ(QXRenderContext::sGlowDirGiven.x, 1.0f);
    EXPECT_GT(std::abs(QXRenderContext::sGlowDir.x - 1.0f), 0.1f) << "the turned direction differs";
    EXPECT_EQ(differing(frame(), towardX), 0);
    QXRenderContext::sGlowDir = QXVector3(0, 0, 1);
    EXPECT_EQ(differing(frame(), towardX), 0);

    QXRenderContext::sGlowDirGiven = savedGiven;
    QXRenderContext::sGlowDir = savedTurned;
}
