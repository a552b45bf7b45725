// A terrain chunk drawn through the device with four texture layers that
// its alpha map blends, read back and compared with the blend rule
// computed from the layers' colours and the blend words.
#include "images/ImageTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "display/QXRenderTexture.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXRenderContext.h"
#include "render/QXTexture.h"
#include "tests/support/TestModules.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/WorldModule.h"

namespace {

struct Rgb {
    float r, g, b;
};

// The blend of four layers by a word 0xAARRGGBB.
Rgb blend(const Rgb layers[4], uint32_t word)
{
    const float R = ((word >> 16) & 0xFF) / 255.0f, G = ((word >> 8) & 0xFF) / 255.0f, B = (word & 0xFF) / 255.0f;
    const float A = (word >> 24) / 255.0f;
    auto mix = [](Rgb a, Rgb b, float w) {
        return Rgb{a.r * w + b.r * (1 - w), a.g * w + b.g * (1 - w), a.b * w + b.b * (1 - w)};
    };
    Rgb c = mix(layers[0], layers[1], R);
    c = mix(c, layers[2], G);
    c = mix(c, layers[3], B);
    return Rgb{c.r * A, c.g * A, c.b * A};
}

class TerrainPixelTest : public ImagePixelTest {
protected:
    void SetUp() override
    {
        registerWorldModule(testModules());
        ImagePixelTest::SetUp();
        // Uploads are made in the draw, as in the frames before the device
        // first ends one; once it has, they wait for the GPU manager.
        savedFrameEnded = QXContext::frameEnded;
        QXContext::frameEnded = false;
        savedAmbient = QXRenderContext::sLightAmbient;
        savedDiffuse = QXRenderContext::sLightDiffuse;
        savedCamera = QXCamera::sceneCamera();
    }
    void TearDown() override
    {
        QXContext::frameEnded = savedFrameEnded;
        QXRenderContext::sLightAmbient = savedAmbient;
        QXRenderContext::sLightDiffuse = savedDiffuse;
        QXCamera::sceneCamera() = savedCamera;
        for (QXTexture* t : textures) {
            t->dispose();
            delete t;
        }
        ImagePixelTest::TearDown();
    }
    QXTexture* solidTexture(uint32_t argb)
    {
        QXBitmapData* pixels = solid(4, 4, argb);
        QXTexture* t = QXContext::instance->createTexture(4, 4, 0, false, false, pixels);
        textures.push_back(t);
        return t;
    }

    QXVector4 savedAmbient, savedDiffuse;
    QXCamera savedCamera;
    bool savedFrameEnded = true;
    std::vector<QXTexture*> textures;
};

TEST_F(TerrainPixelTest, FourLayersBlendByTheAlphaMap)
{
    const Rgb layers[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    // Quarters of the 64 x 64 terrain: layer 1 alone, layer 2 alone, layer 3
    // alone, and an even mix of the first two against the fourth, darkened.
    const uint32_t words[4] = {0xFFFFFFFFu, 0xFF00FFFFu, 0xFFFF00FFu, 0xC080FF80u};
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    ASSERT_TRUE(t->initWithSize(1, 1, 8, 8, 1, true));
    const int W = t->gridWidth();
    for (int r = 0; r < W; ++r)
        for (int c = 0; c < W; ++c)
            t->mAlphaData[static_cast<std::size_t>(c + r * W)] = words[(c >= 4 ? 1 : 0) + (r >= 4 ? 2 : 0)];
    QXTerrainChunk* chunk = t->getChunk(0);
    chunk->mTextureFiles = {"", "", "", ""};
    t->addChunk(chunk);
    ASSERT_EQ(chunk->layers().size(), 5u);
    const uint32_t argb[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    for (int i = 0; i < 4; ++i)
        chunk->layers()[static_cast<std::size_t>(i + 1)]->setTexture(solidTexture(argb[i]));
    root->addChild(chunk);

    QXRenderContext::sLightAmbient = QXVector4(1, 1, 1, 1);
    QXRenderContext::sLightDiffuse = QXVector4(0, 0, 0, 0);
    QXCamera& camera = QXCamera::sceneCamera();
    const QXVector3 up(0, 1, 0);
    camera.lookAt(32, 32, 100, 32, 32, 0, &up);
    camera.perspective(35.0f, kTargetSize, kTargetSize, 1.0f, 1000.0f);
    frame();
    root->removeChild(chunk);

    // Each quarter's centre pixel against its blend; the terrain fills the
    // view, so each screen quarter shows one terrain quarter.
    int matched = 0;
    std::vector<bool> used(4, false);
    const int probes[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
    for (const auto& p : probes) {
        const uint32_t c = pixel(p[0], p[1]);
        for (int q = 0; q < 4; ++q) {
            const Rgb e = blend(layers, words[q]);
            if (!used[static_cast<std::size_t>(q)] && std::abs(red(c) - static_cast<int>(e.r * 255)) <= 6 &&
                std::abs(green(c) - static_cast<int>(e.g * 255)) <= 6 &&
                std::abs(blue(c) - static_cast<int>(e.b * 255)) <= 6) {
                used[static_cast<std::size_t>(q)] = true;
                ++matched;
                break;
            }
        }
    }
    if (matched != 4)
        dump("terrain_layers");
    EXPECT_EQ(matched, 4);
    QXRenderContext::sLightAmbient = savedAmbient;
}

}  // namespace
