// An entity drawn by its own render on the real device: the fixture cube's
// pixels lie inside the screen rectangle of its projected box, a patch that
// has not begun hides it, and a particle system holding it lends it its
// texture and blend.
#include "tests/render/device/DeviceTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ModelFixtures.h"
#include "character/QXEntity.h"
#include "core/QXByteArray.h"
#include "display/QXRenderStateStack.h"
#include "model/QXMesh.h"
#include "model/QXRenderChunk.h"
#include "particles/QXParticleSystem.h"
#include "render/QXCamera.h"

namespace {

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

std::shared_ptr<QXByteArray> bytesOf(const std::string& data)
{
    auto bytes = std::make_shared<QXByteArray>();
    bytes->init(static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), bytes->data());
    return bytes;
}

struct PixelRect {
    int x0 = kTargetSize, y0 = kTargetSize, x1 = -1, y1 = -1;
};

class EntityPixelTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The fixture cube's body alone: its shadow plane reaches past the
        // mesh's box on purpose.
        modelfix::Mesh body = modelfix::cubeMesh();
        body.chunks.resize(1);
        ASSERT_TRUE(cube.readHeader(bytesOf(modelfix::writeMesh(body)), "m/cube.mesh", ""));
        for (int i = 0; i < 1000 && !cube.isLoaded(); ++i)
            cube.loadStep();
        ASSERT_TRUE(cube.isLoaded());
        QXCamera& camera = QXCamera::sceneCamera();
        camera.lookAt(5, -6, 5, 0, 0, 1);
        camera.perspective(45, kTargetSize, kTargetSize, 0.5f, 100);
        camera.buildFrustum();
        // The entity takes the mesh as the asset queue would hand it over.
        entity.mesh.reset(&cube);
        entity.axisBox.mergeBox(cube.axisBox);
        entity.onMeshLoaded(nullptr);
        QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
        for (QXRenderChunk* chunk : entity.renderChunks)
            chunk->texture.reset(white);
    }
    void TearDown() override
    {
        entity.reset();
        DeviceTest::TearDown();
    }

    QXBitmapData drawn()
    {
        ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        stack.reset();
        entity.render(&stack);
        return readBack(target);
    }

    // Where the eight corners of the entity's box land on the target.
    PixelRect projectedBox()
    {
        PixelRect rect;
        const QXAxisBox& box = entity.getAxisBox();
        const float* m = QXCamera::sceneCamera().viewProjectionMatrix().m;
        for (int k = 0; k < 8; ++k) {
            const float x = (k & 1) ? box.maximum.x : box.minimum.x;
            const float y = (k & 2) ? box.maximum.y : box.minimum.y;
            const float z = (k & 4) ? box.maximum.z : box.minimum.z;
            const float cx = x * m[0] + y * m[4] + z * m[8] + m[12];
            const float cy = x * m[1] + y * m[5] + z * m[9] + m[13];
            const float cw = x * m[3] + y * m[7] + z * m[11] + m[15];
            const int px = static_cast<int>(std::floor((cx / cw + 1.0f) * 0.5f * kTargetSize));
            const int py = static_cast<int>(std::floor((1.0f - cy / cw) * 0.5f * kTargetSize));
            rect.x0 = std::min(rect.x0, px);
            rect.y0 = std::min(rect.y0, py);
            rect.x1 = std::max(rect.x1, px);
            rect.y1 = std::max(rect.y1, py);
        }
        return rect;
    }

    QXMesh cube;
    QXEntity entity;
    QXRenderStateStack stack;
};

}  // namespace

TEST_F(EntityPixelTest, TheCubesPixelsLieWithinItsProjectedBox)
{
    const QXBitmapData frame = drawn();
    const PixelRect box = projectedBox();
    ASSERT_LT(box.x0, box.x1);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < kTargetSize; ++y) {
        for (int x = 0; x < kTargetSize; ++x) {
            if (frame.getPixel(x, y) == 0xFF000000u)
                continue;
            // One pixel of rounding at the rectangle's edge.
            const bool within = x >= box.x0 - 1 && x <= box.x1 + 1 && y >= box.y0 - 1 && y <= box.y1 + 1;
            (within ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, kTargetSize * kTargetSize / 20) << "the cube is drawn";
    EXPECT_EQ(outside, 0);
}

// A chunk with a second uv set and a light-map texture is lit by that map: a
// white map gives a brighter cube than a black one.
TEST_F(EntityPixelTest, ALightMapLightsTheChunkThatCarriesOne)
{
    modelfix::Mesh body = modelfix::cubeMesh();
    body.chunks.resize(1);
    body.chunks[0].uv2 = body.chunks[0].uv;
    QXMesh mapped;
    ASSERT_TRUE(mapped.readHeader(bytesOf(modelfix::writeMesh(body)), "m/mapped.mesh", ""));
    for (int i = 0; i < 1000 && !mapped.isLoaded(); ++i)
        mapped.loadStep();
    ASSERT_TRUE(mapped.isLoaded());
    entity.reset();
    entity.mesh.reset(&mapped);
    entity.axisBox.mergeBox(mapped.axisBox);
    entity.onMeshLoaded(nullptr);
    ASSERT_EQ(entity.renderChunks.size(), 1u);
    entity.lighting = true;
    QXRenderChunk* chunk = entity.renderChunks[0];
    chunk->texture.reset(makeSolidTexture(0xFFFFFFFFu));
    auto brightness = [this](uint32_t mapColour) {
        entity.renderChunks[0]->lightTexture.reset(makeSolidTexture(mapColour));
        const QXBitmapData frame = drawn();
        long sum = 0;
        for (int y = 0; y < kTargetSize; ++y) {
            for (int x = 0; x < kTargetSize; ++x) {
                const uint32_t p = frame.getPixel(x, y);
                sum += static_cast<long>((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
            }
        }
        return sum;
    };
    const long white = brightness(0xFFFFFFFFu);
    const long black = brightness(0xFF000000u);
    EXPECT_GT(white, 0);
    EXPECT_GT(white, black + kTargetSize * 3);
    entity.reset();
}

TEST_F(EntityPixelTest, APatchInThatHasNotBegunHidesTheEntity)
{
    entity.patchMode = QXEntity::SHOW_PATCH_IN;
    entity.patchCount = 0;
    entity.patchTotal = 10;
    const QXBitmapData hidden = drawn();
    for (int y = 0; y < kTargetSize; ++y) {
        for (int x = 0; x < kTargetSize; ++x)
            ASSERT_EQ(hidden.getPixel(x, y), 0xFF000000u) << x << "," << y;
    }
    entity.patchMode = QXEntity::SHOW_PATCH_NONE;
    const QXBitmapData shown = drawn();
    int covered = 0;
    for (int y = 0; y < kTargetSize; ++y) {
        for (int x = 0; x < kTargetSize; ++x)
            covered += shown.getPixel(x, y) != 0xFF000000u;
    }
    EXPECT_GT(covered, 0);
}

// A model held by a particle system (as the systems whose particles move
// models hold them) draws with the system's texture in place of its own and
// with the system's blend over what is already drawn: a white cube under a
// system with a dark red texture, over a mid-gray backdrop.
TEST_F(EntityPixelTest, AParticleSystemParentLendsItsTextureAndBlend)
{
    const uint32_t backdrop = 0xFF808080u;
    struct Case {
        const char* name;
        bool inSystem, texture, additive, multiply;
        uint32_t expected;  // at the centre of the cube
    } cases[] = {
        {"alone: its own white texture", false, true, false, false, 0xFFFFFFFFu},
        {"the system's texture", true, true, false, false, 0xFF602020u},
        {"the system's texture added", true, true, true, false, 0xFFE0A0A0u},
        {"the system's texture multiplied", true, true, false, true, 0xFF301010u},
        {"no system texture: its own, multiplied", true, false, false, true, backdrop},
    };
    entity.lighting = false;
    const PixelRect box = projectedBox();
    const int cx = (box.x0 + box.x1) / 2;
    const int cy = (box.y0 + box.y1) / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXParticleSystem system;
        system.mBlendAdditive = c.additive;
        system.mBlendMultiply = c.multiply;
        if (c.texture)
            system.setTexture(makeSolidTexture(0xFF602020u));
        if (c.inSystem)
            system.addChild(&entity);
        ctx()->clear(0.5f + 0.5f / 255.0f, 0.5f + 0.5f / 255.0f, 0.5f + 0.5f / 255.0f, 1, 1, 0, 0xFFFF);
        stack.reset();
        entity.render(&stack);
        const QXBitmapData frame = readBack(target);
        if (c.inSystem)
            system.removeChild(&entity);
        ASSERT_EQ(frame.getPixel(1, 1), backdrop) << "the backdrop";
        const uint32_t got = frame.getPixel(cx, cy);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((c.expected >> shift) & 0xFF), 2)
                << "channel " << shift << " of " << std::hex << got;
    }
}
