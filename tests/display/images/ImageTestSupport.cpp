#include "assets/AssetsModule.h"
#include "assets/QXAssets.h"
#include "core/CoreModule.h"
#include "display/DisplayModule.h"
#include "render/RenderModule.h"
#include "tests/support/TestModules.h"
#include "images/ImageTestSupport.h"

#include <cstdio>

#include "core/QXDisposePool.h"
#include "display/QXImage.h"
#include "display/QXRenderTexture.h"
#include "render/QXDeclarationCache.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXProgramCache.h"
#include "render/d3d9/DirectX9Context.h"
#include "win32/SdlWindowBridge.h"

SDL_Window* ImageEnvironment::window = nullptr;
PixelStage* ImageEnvironment::stage = nullptr;
DirectX9Context* ImageEnvironment::context = nullptr;

void ImageEnvironment::SetUp()
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("image test", 0, 0, kTargetSize, kTargetSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EngineModules& modules = testModules();
    registerCoreModule(modules);
    registerAssetsModule(modules);
    registerRenderModule(modules);
    registerDisplayModule(modules);
    QXAssets::instance->useModules(modules);
    stage = new PixelStage(Win32Shim_WrapSDLWindow(window));
    stage->useModules(modules);
    stage->setWidth(kTargetSize);
    stage->setHeight(kTargetSize);
    stage->init();
    context = new DirectX9Context();
    context->createDevice(stage);
}

void ImageEnvironment::TearDown()
{
    QXFreeGPUManager::instance()->dispose();
    QXDeclarationCache::instance()->dispose();
    delete context;
    context = nullptr;
    HWND handle = stage->handle;
    delete stage;
    stage = nullptr;
    Win32Shim_ReleaseWrappedWindow(handle);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

void ImagePixelTest::SetUp()
{
    ASSERT_NE(ImageEnvironment::context, nullptr);
    root = new QXSprite();
    target = new QXRenderTexture();
    target->create(kTargetSize, kTargetSize);
    target->setColor(0.0f, 0.0f, 0.0f, 1.0f);
}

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
    if (pixels)
        image->setBitmapData(pixels);
    image->setPositionX(x);
    image->setPositionY(y);
    (parent ? parent : root)->addChild(image);
    objects.push_back(image);
    return image;
}

const QXBitmapData& ImagePixelTest::frame()
{
    DirectX9Context* context = ImageEnvironment::context;
    context->beginFrame();
    target->draw(root);
    context->endFrame();
    context->copyToBitmapData(target->getBaseTexture(), &shot);
    return shot;
}

void ImagePixelTest::dump(const std::string& name) const
{
    std::string path = std::string(QX_BINARY_DIR) + "/" + name + ".ppm";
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

namespace {
testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(new ImageEnvironment());
}
