/*
 * Builds the scene each image test draws and turns it into pixels the test can check. SetUp makes
 * an empty root and a render target, the helpers hang images under the root, and frame() draws the
 * tree and copies the result into shot, which pixel() and dump() then read. The asset variant adds
 * its own asset queue and a loop that steps the scheduler until a load is done. SetUp needs a
 * context to exist already, so an environment must have run first.
 */
#include "images/ImageTestSupport.h"
#include "assets/AssetsModule.h"
#include "assets/QXAssets.h"
#include "core/CoreModule.h"
#include "display/DisplayModule.h"
#include "render/RenderModule.h"
#include "tests/support/TestModules.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/QXDisposePool.h"
#include "display/QXImage.h"
#include "display/QXRenderTexture.h"
#include "render/QXContext.h"
#include "render/QXTexture.h"
#include "render/QXTextureSources.h"

EngineModules& imageModules()
{
    EngineModules& modules = testModules();
    registerCoreModule(modules);
    registerAssetsModule(modules);
    registerRenderModule(modules);
    registerDisplayModule(modules);
    QXAssets::instance->useModules(modules);
    return modules;
}

void ImagePixelTest::SetUp()
{
    ASSERT_NE(QXContext::instance, nullptr);
    root = new QXSprite();
    target = new QXRenderTexture();
    target->create(kTargetSize, kTargetSize);
    target->setColor(0.0f, 0.0f, 0.0f, 1.0f);
}

// The bitmaps are not touched here: the fixture's destructor frees them after TearDown, so they
// outlive the images made from them.
void ImagePixelTest::TearDown()
{
    // Disposed display objects are deleted by the dispose pool.
    for (QXDisplayObject* object : objects)
        object->dispose();
    root->dispose();
    QXDisposePool::instance()->drain();
    target->dispose();
    delete target;
}

QXBitmapData* ImagePixelTest::bitmap(int width, int height)
{
    bitmaps.emplace_back(new QXBitmapData(width, height));
    return bitmaps.back().get();
}

QXBitmapData* ImagePixelTest::solid(int width, int height, uint32_t argb)
{
    QXBitmapData* pixels = bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels->setPixel(x, y, argb);
    return pixels;
}

QXImage* ImagePixelTest::addImage(QXBitmapData* pixels, float x, float y, QXDisplayContainer* parent)
{
    QXImage* image = new QXImage();
    // With null pixels the image starts without a picture, for the caller to give it a texture.
    if (pixels)
        image->setBitmapData(pixels);
    image->setPositionX(x);
    image->setPositionY(y);
    (parent ? parent : root)->addChild(image);
    // Listed whatever its parent, so TearDown disposes it even if the test has taken it out of the
    // tree.
    objects.push_back(image);
    return image;
}

const QXBitmapData& ImagePixelTest::frame()
{
    QXContext* context = QXContext::instance;
    context->beginFrame();
    target->draw(root);
    context->endFrame();
    context->copyToBitmapData(target->getBaseTexture(), &shot);
    // The same bitmap is returned each time, so the next call overwrites it; copy it to compare
    // two frames.
    return shot;
}

void AssetImageTest::SetUp()
{
    ImagePixelTest::SetUp();
    assets = new QXAssets();
    assets->useModules(testModules());
}

void AssetImageTest::TearDown()
{
    // The base goes first, so the images are gone before the textures they may show are deleted.
    ImagePixelTest::TearDown();
    for (auto& entry : assets->Textures) {
        auto* texture = dynamic_cast<QXTexture*>(entry.second);
        texture->dispose();
        QXTextureSources::forget(texture);
        delete texture;
    }
    delete assets;
}

bool AssetImageTest::pumpUntil(const std::function<bool()>& done)
{
    // The limit is real time, while advance moves only the scheduler's clock. Each round sleeps at
    // least 1 ms, so at most about 5000 rounds run, or 80 seconds of scheduler time.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) {
        advance(16);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more, so a condition met in the last round still counts.
    return done();
}

void ImagePixelTest::dump(const std::string& name) const
{
    std::string path = std::string(QX_BINARY_DIR) + "/" + name + ".ppm";
    // Binary mode matters: in text mode Windows would write each byte of value 10 as two and shift
    // the pixels after it.
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return;
    std::fprintf(out, "P6\n%d %d\n255\n", shot.getWidth(), shot.getHeight());
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x) {
            uint32_t c = shot.getPixel(x, y);
            unsigned char rgb[3] = {static_cast<unsigned char>(red(c)), static_cast<unsigned char>(green(c)),
                                    static_cast<unsigned char>(blue(c))};
            std::fwrite(rgb, 1, 3, out);
        }
    std::fclose(out);
}
