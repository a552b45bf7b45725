// The mesh passes on the real device: the fixture cube (static) and arm
// (skinned, elbow bent) drawn through the lit pass and compared with
// reference images made by this test, and a cube's shadow cast through the
// shadow map onto a ground plane. QX_WRITE_REFERENCES=1 writes the reference
// images instead of comparing (then check them by eye and commit them).
#include "tests/render/device/DeviceTestSupport.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "ModelFixtures.h"
#include "core/QXByteArray.h"
#include "display/QXRenderStateStack.h"
#include "display/QXRenderTexture.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "model/QXObj3D.h"
#include "model/QXRenderChunk.h"
#include "model/QXSkeleton.h"
#include "render/QXCamera.h"
#include "render/QXProgramCache.h"
#include "render/QXRenderer.h"
#include "render/QXShaderLibrary.h"
#include "render/scene/QXEntityDrawState.h"
#include "render/scene/QXMeshPasses.h"
#include "render/scene/QXShadowMap.h"

namespace {

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

std::shared_ptr<QXByteArray> bytesOf(const std::string& data)
{
    auto bytes = std::make_shared<QXByteArray>();
    bytes->init(static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), bytes->data());
    return bytes;
}

template <typename Model>
bool readWhole(Model& model, const std::string& data, const std::string& url)
{
    if (!model.readHeader(bytesOf(data), url, ""))
        return false;
    for (int i = 0; i < 1000 && !model.isLoaded(); ++i)
        model.loadStep();
    return model.isLoaded();
}

std::string referencePath(const std::string& name)
{
    return std::string(QX_TEST_DATA_DIR) + "/scene/reference/" + name;
}

bool writePng(const std::string& path, const QXBitmapData& bitmap)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.getWidth());
    image.height = static_cast<png_uint_32>(bitmap.getHeight());
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, bitmap.getPixels(), 0, nullptr) != 0;
}

bool readPng(const std::string& path, QXBitmapData* bitmap)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    bitmap->resize(static_cast<int>(image.width), static_cast<int>(image.height));
    return png_image_finish_read(&image, nullptr, bitmap->getPixels(), 0, nullptr) != 0;
}

int channel(uint32_t argb, int shift)
{
    return static_cast<int>((argb >> shift) & 0xFF);
}

int brightness(uint32_t argb)
{
    return channel(argb, 16) + channel(argb, 8) + channel(argb, 0);
}

// Pixels whose channels differ by more than a rounding step: rasterisers
// may differ on an edge pixel or two, never on a moved or missing shape.
int differingPixels(const QXBitmapData& a, const QXBitmapData& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            for (int shift : {0, 8, 16, 24}) {
                if (std::abs(channel(a.getPixel(x, y), shift) - channel(b.getPixel(x, y), shift)) > 6) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return differing;
}

int coveredPixels(const QXBitmapData& bitmap, uint32_t background)
{
    int covered = 0;
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        for (int x = 0; x < bitmap.getWidth(); ++x)
            covered += bitmap.getPixel(x, y) != background;
    }
    return covered;
}

modelfix::Mesh groundMesh()
{
    modelfix::Mesh mesh;
    const float box[6] = {-6, -6, 0, 6, 6, 0};
    std::copy(box, box + 6, mesh.box);
    modelfix::MeshChunk ground;
    ground.name = "ground";
    ground.texture = "ground.png";
    ground.vertexCount = 4;
    ground.indexCount = 6;
    ground.positions = {-6, -6, 0, 6, -6, 0, 6, 6, 0, -6, 6, 0};
    ground.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    ground.uv = {0, 0, 1, 0, 1, 1, 0, 1};
    ground.indices = {0, 1, 2, 0, 2, 3};
    mesh.chunks.push_back(ground);
    return mesh;
}

class MeshPixelTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        QXContext::frameEnded = false;
        // A 2 x 2 checker in warm and cool tones, so the uv shows.
        bitmaps.emplace_back(new QXBitmapData(2, 2));
        QXBitmapData* checker = bitmaps.back().get();
        checker->setPixel(0, 0, 0xFFE0A060u);
        checker->setPixel(1, 0, 0xFF60A0E0u);
        checker->setPixel(0, 1, 0xFF60A0E0u);
        checker->setPixel(1, 1, 0xFFE0A060u);
        texture = ctx()->createTexture(2, 2, 0, false, false, checker);
        textures.push_back(texture);
    }
    void TearDown() override
    {
        QXRenderer::sOpenShadowMap = QXRenderer::sShadowMapPass = false;
        entities.clear();
        renderChunks.clear();
        DeviceTest::TearDown();
    }

    QXEntityDrawState& entityOf(QXMesh* mesh, QXSkeleton* skeleton, int frame)
    {
        objects.push_back(std::make_unique<QXObj3D>());
        entities.push_back(std::make_unique<QXEntityDrawState>());
        QXEntityDrawState& entity = *entities.back();
        entity.object = objects.back().get();
        entity.mesh = mesh;
        entity.skeleton = skeleton;
        entity.frame = frame;
        renderChunks.push_back(std::make_unique<QXRenderChunk>());
        renderChunks.back()->chunkIndex = 0;
        renderChunks.back()->texture.reset(texture);
        entity.renderChunks.push_back(renderChunks.back().get());
        return entity;
    }
    void draw(QXEntityDrawState& entity)
    {
        stack.reset();
        QXMeshPasses::renderEntityPasses(entity, &stack);
    }
    void look(float ex, float ey, float ez, float cx, float cy, float cz)
    {
        QXCamera& camera = QXCamera::sceneCamera();
        camera.lookAt(ex, ey, ez, cx, cy, cz);
        camera.perspective(45, kTargetSize, kTargetSize, 0.5f, 100);
    }
    // Writes or compares the target with the named reference image.
    void matchReference(const std::string& name)
    {
        const QXBitmapData frame = readBack(target);
        ASSERT_GT(coveredPixels(frame, 0xFF000000u), kTargetSize * kTargetSize / 20) << "the model is not in view";
        if (std::getenv("QX_WRITE_REFERENCES")) {
            ASSERT_TRUE(writePng(referencePath(name), frame));
            GTEST_SKIP() << "wrote " << referencePath(name);
        }
        QXBitmapData reference;
        ASSERT_TRUE(readPng(referencePath(name), &reference)) << referencePath(name);
        ASSERT_EQ(reference.getWidth(), frame.getWidth());
        EXPECT_LE(differingPixels(frame, reference), 8) << name;
    }
    // The pixel a world point lands on in the target.
    uint32_t pixelAt(const QXBitmapData& frame, float x, float y, float z)
    {
        const float* m = QXCamera::sceneCamera().viewProjectionMatrix().m;
        const float cx = x * m[0] + y * m[4] + z * m[8] + m[12];
        const float cy = x * m[1] + y * m[5] + z * m[9] + m[13];
        const float cw = x * m[3] + y * m[7] + z * m[11] + m[15];
        const int px = static_cast<int>((cx / cw + 1.0f) * 0.5f * kTargetSize);
        const int py = static_cast<int>((1.0f - cy / cw) * 0.5f * kTargetSize);
        return frame.getPixel(std::min(std::max(px, 0), kTargetSize - 1), std::min(std::max(py, 0), kTargetSize - 1));
    }

    QXTexture* texture = nullptr;
    std::vector<std::unique_ptr<QXObj3D>> objects;
    std::vector<std::unique_ptr<QXEntityDrawState>> entities;
    std::vector<std::unique_ptr<QXRenderChunk>> renderChunks;
    QXRenderStateStack stack;
};

}  // namespace

TEST_F(MeshPixelTest, StaticCubeMatchesItsReferenceImage)
{
    QXMesh cube;
    ASSERT_TRUE(readWhole(cube, modelfix::writeMesh(modelfix::cubeMesh()), "m/cube.mesh"));
    look(5, -6, 5, 0, 0, 1);
    draw(entityOf(&cube, nullptr, 0));
    matchReference("cube_static.png");
}

TEST_F(MeshPixelTest, SkinnedArmMatchesItsReferenceImageAndBendsWithTheFrame)
{
    QXMesh arm;
    QXSkeleton skeleton;
    ASSERT_TRUE(readWhole(arm, modelfix::writeMesh(modelfix::armMesh()), "m/arm.mesh"));
    ASSERT_TRUE(readWhole(skeleton, modelfix::writeSkeleton(modelfix::armSkeleton()), "m/armhero.skeleton"));
    look(1, -3.5f, 2.0f, 1, 0, 1);
    QXEntityDrawState& bent = entityOf(&arm, &skeleton, 10);
    draw(bent);
    matchReference("arm_skinned.png");

    // Another frame moves the forearm: the image changes.
    const QXBitmapData atTen = readBack(target);
    ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
    bent.frame = 0;
    draw(bent);
    EXPECT_GT(differingPixels(readBack(target), atTen), 20);
}

// An effect chunk on the skinned arm is moved by the same bones as a lit
// one: both cover the same pixels at the same frame (the lit chunk as a
// plane, which like the effect chunk draws its back faces too).
TEST_F(MeshPixelTest, SkinnedEffectChunkBendsLikeTheLitChunk)
{
    QXMesh arm;
    QXSkeleton skeleton;
    ASSERT_TRUE(readWhole(arm, modelfix::writeMesh(modelfix::armMesh()), "m/arm.mesh"));
    ASSERT_TRUE(readWhole(skeleton, modelfix::writeSkeleton(modelfix::armSkeleton()), "m/armhero.skeleton"));
    QXChunk* chunk = arm.chunks[0];
    // White vertex colours, so that the effect draw shows the texture.
    chunk->colours.assign(static_cast<size_t>(chunk->vertexCount), 0xFFFFFFFFu);
    look(1, -3.5f, 2.0f, 1, 0, 1);
    QXEntityDrawState& bent = entityOf(&arm, &skeleton, 10);
    chunk->kind = QXChunk::KIND_PLANE;
    const auto covered = [this](QXEntityDrawState& entity) {
        ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        draw(entity);
        QXBitmapData frame = readBack(target);
        for (int y = 0; y < frame.getHeight(); ++y)
            for (int x = 0; x < frame.getWidth(); ++x)
                frame.setPixel(x, y, frame.getPixel(x, y) == 0xFF000000u ? 0xFF000000u : 0xFFFFFFFFu);
        return frame;
    };
    const QXBitmapData lit = covered(bent);
    ASSERT_GT(coveredPixels(lit, 0xFF000000u), kTargetSize * kTargetSize / 20) << "the arm is not in view";
    chunk->kind = QXChunk::KIND_EFFECT;
    const QXBitmapData effect = covered(bent);
    EXPECT_LE(differingPixels(effect, lit), 8);
}

// The arm's vertices weight two bones, so it is drawn in the two-bone form
// of the skinning program, over its opaque texture without the alpha test
// and without blending. Its twin, whose middle ring puts part of its second
// weight in a third slot on the same bone (the same pose), takes the
// four-bone program; the two cover the same pixels in the same colours.
TEST_F(MeshPixelTest, TwoWeightArmDrawsLikeItsFourBoneTwin)
{
    modelfix::Mesh model = modelfix::armMesh();
    QXMesh arm, twin;
    QXSkeleton skeleton;
    ASSERT_TRUE(readWhole(arm, modelfix::writeMesh(model), "m/arm.mesh"));
    for (size_t v = 0; v < model.chunks[0].boneWeights.size(); ++v) {
        if (model.chunks[0].boneWeights[v] == modelfix::packBytes(128, 127, 0, 0)) {
            model.chunks[0].boneIndices[v] = modelfix::packBytes(0, 1, 1, 255);
            model.chunks[0].boneWeights[v] = modelfix::packBytes(128, 100, 27, 0);
        }
    }
    ASSERT_TRUE(readWhole(twin, modelfix::writeMesh(model), "m/twin.mesh"));
    ASSERT_TRUE(readWhole(skeleton, modelfix::writeSkeleton(modelfix::armSkeleton()), "m/armhero.skeleton"));
    ASSERT_EQ(arm.chunks[0]->weightSlotsUsed(), 2);
    ASSERT_EQ(twin.chunks[0]->weightSlotsUsed(), 3);
    look(1, -3.5f, 2.0f, 1, 0, 1);
    QXProgramCache* programs = QXProgramCache::instance();
    programs->dispose();

    draw(entityOf(&arm, &skeleton, 10));
    const QXBitmapData twoBones = readBack(target);
    EXPECT_TRUE(programs->isCompiled(PROGRAM_MESH_LIT + 1 + (PROGRAM_TWO_BONES | PROGRAM_OPAQUE_TEXTURE)));
    ASSERT_GT(coveredPixels(twoBones, 0xFF000000u), kTargetSize * kTargetSize / 20) << "the arm is not in view";

    programs->dispose();
    ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
    draw(entityOf(&twin, &skeleton, 10));
    const QXBitmapData fourBones = readBack(target);
    EXPECT_FALSE(programs->isCompiled(PROGRAM_MESH_LIT + 1 + (PROGRAM_TWO_BONES | PROGRAM_OPAQUE_TEXTURE)));
    EXPECT_TRUE(programs->isCompiled(PROGRAM_MESH_LIT + 1 + PROGRAM_OPAQUE_TEXTURE));
    EXPECT_LE(differingPixels(twoBones, fourBones), 2);
}

TEST_F(MeshPixelTest, CubeCastsItsShadowThroughTheShadowMapOntoTheGround)
{
    QXMesh cube;
    QXMesh ground;
    ASSERT_TRUE(readWhole(cube, modelfix::writeMesh(modelfix::cubeMesh()), "m/cube.mesh"));
    ASSERT_TRUE(readWhole(ground, modelfix::writeMesh(groundMesh()), "m/ground.mesh"));
    QXEntityDrawState& caster = entityOf(&cube, nullptr, 0);
    caster.showShadow = true;
    QXEntityDrawState& floor = entityOf(&ground, nullptr, 0);
    floor.receiveShadow = true;

    // The light stands high on the +x side: the shadow falls towards -x.
    QXShadowMap* map = QXShadowMap::instance();
    map->createTexture(256, 256);
    ASSERT_NE(map->texture, nullptr);
    map->getCamera().lookAt(8, 0, 10, 0, 0, 0);
    map->getCamera().ortho(16, 16, 1, 40);
    QXRenderer::sOpenShadowMap = true;
    ASSERT_TRUE(map->texture->uploadGPU());
    ctx()->targetTexture(map->texture->getBaseTexture(), true, 0, 0);
    ctx()->clear(1, 1, 1, 1, 1, 0, 0xFFFF);
    QXRenderer::sShadowMapPass = true;
    draw(caster);
    QXRenderer::sShadowMapPass = false;

    ctx()->targetTexture(target, true, 0, 0);
    look(0, -0.5f, 18, 0, 0, 0);
    draw(floor);
    const QXBitmapData frame = readBack(target);
    const int shadowed = brightness(pixelAt(frame, -2.0f, 0.0f, 0.0f));
    const int open = brightness(pixelAt(frame, 3.0f, -3.0f, 0.0f));
    const int openOtherSide = brightness(pixelAt(frame, 4.0f, 0.0f, 0.0f));
    EXPECT_GT(open, 60);
    EXPECT_LT(shadowed, open * 8 / 10) << "shadowed " << shadowed << " open " << open;
    EXPECT_GT(openOtherSide, open * 9 / 10);
    map->texture->dispose();
}
