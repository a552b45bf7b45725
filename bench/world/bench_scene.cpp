// Scene loading on the engine: a scene document of 8 x 8 chunks (16 x 16
// cells of 8 units, 16 block files, two texture layers a chunk) with 500
// scene-object records naming the fixture cube mesh, and its map, read from
// local files through the asset queue and the step loader: milliseconds
// until getScenePercent() reaches 1, then the frame time of the loaded scene
// drawn into an 800 x 600 window by a camera looking over it. The reference
// in the same run is the same block files read into a bare terrain without a
// scene. Prints the resident memory too; fails when the scene drew nothing.
// Usage: bench_scene [frames]
#include <SDL.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/EngineComposition.h"
#include "assets/QXAssets.h"
#include "bench/support/BenchStage.h"
#include "core/EngineModules.h"
#include "core/QXByteArray.h"
#include "core/QXDisposePool.h"
#include "display/QXStage.h"
#include "render/QXCamera.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderContext.h"
#include "render/d3d9/DirectX9Context.h"
#include "tests/support/OffscreenStage.h"
#include "tests/support/OffscreenWindow.h"
#include "world/QXMap.h"
#include "world/QXScene.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainObj.h"

#include "FixturePng.h"
#include "ModelFixtures.h"

namespace {

constexpr int kChunks = 8;
constexpr int kTile = 16;
constexpr int kTileSize = 8;
constexpr int kObjects = 500;

using Clock = std::chrono::steady_clock;

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out.good();
}

// The scene folder: document, map, block files, two ground textures and
// the fixture models.
bool writeScene(const std::string& folder)
{
    if (!modelfix::writeFixtures(folder) ||
        !writeText(folder + "grass.png", modelfix::writeSolidPng(16, 16, 70, 130, 50, 255)) ||
        !writeText(folder + "rock.png", modelfix::writeSolidPng(16, 16, 120, 110, 100, 255)) ||
        // Scene objects ask for the animation set beside their mesh; the
        // cube has none to play.
        !writeText(folder + "cube.txt", ""))
        return false;
    std::unique_ptr<QXTerrain> terrain(QXTerrain::createObj());
    terrain->initWithSize(kChunks, kChunks, kTile, kTileSize, 2, true);
    for (std::size_t i = 0; i < terrain->mHeightVals.size(); ++i)
        terrain->mHeightVals[i] = terrain->mGroundVals[i] = static_cast<float>((i * 37) % 23);
    // Paths from the root: the document names them as they are used.
    terrain->mTextures = {folder + "grass.png", folder + "rock.png"};
    for (QXTerrainChunk* chunk : terrain->mChunks)
        chunk->mTextureFiles = terrain->mTextures;
    if (!QXTerrainObj::saveBlocks(terrain.get(), folder))
        return false;
    const int extent = kChunks * kTile * kTileSize;
    QXMap map;
    map.initWithEmpty(static_cast<float>(extent), static_cast<float>(extent), kTileSize, kTileSize);
    QXByteArray bytes;
    if (!map.writeByteArray(bytes))
        return false;
    std::ofstream mapFile(folder + "scene.map", std::ios::binary | std::ios::trunc);
    mapFile.write(reinterpret_cast<const char*>(bytes.data()), bytes.getPosition());
    std::string xml =
        "<scene version=\"1.0\">\n<terrain col=\"8\" row=\"8\" tile=\"16\" tileSize=\"8\" "
        "exportSize=\"2\" uvTile=\"4\"><texture>" +
        folder + "grass.png</texture><texture>" + folder +
        "rock.png</texture></terrain>\n<map>scene.map</map>\n<sceneWidth>1024</sceneWidth>\n"
        "<sceneHeight>1024</sceneHeight>\n";
    for (int i = 0; i < kObjects; ++i) {
        const int x = (i * 7919) % extent, y = (i * 104729) % extent;
        xml += "<sceneObj><name>obj" + std::to_string(i) + "</name><file>" + folder + "cube.mesh</file><position>" +
               std::to_string(x) + "," + std::to_string(y) +
               ",20</position><scale>8,8,8</scale><color>1,1,1</color><openBake>1</openBake></sceneObj>\n";
    }
    xml += "</scene>\n";
    return mapFile.good() && writeText(folder + "scene.xml", xml);
}

void frame(OffscreenStage* stage, DirectX9Context* context)
{
    stage->advance();
    context->beginFrame();
    context->clear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0xFFFF);
    stage->renderTree();
    context->endFrame();
    context->present();
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    char pattern[] = "/tmp/bench_scene_XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = std::string(pattern) + "/";
    if (!writeScene(folder)) {
        std::fprintf(stderr, "cannot write the scene into %s\n", folder.c_str());
        return 1;
    }
    BenchStage bench;
    if (!bench.open("scene"))
        return 1;
    OffscreenStage* stage = bench.stage;
    DirectX9Context* context = bench.context;
    EngineModules& modules = bench.modules;
    auto* assets = new QXAssets();
    assets->useModules(modules);
    assets->setLoaderCount(4);

    // The reference: the same blocks into a bare terrain.
    std::unique_ptr<QXTerrain> bare(QXTerrain::createObj());
    bare->initWithSize(kChunks, kChunks, kTile, kTileSize, 2, false);
    bare->mTextures = {folder + "grass.png", folder + "rock.png"};
    QXTerrain::cacheTerrain(folder + "bare", bare.get());
    Clock::time_point start = Clock::now();
    bare->loadBlocks(folder);
    auto allInited = [](QXTerrain* t) {
        for (QXTerrainChunk* chunk : t->mChunks)
            if (!chunk->isInited())
                return false;
        return true;
    };
    int referenceFrames = 0;
    while (!allInited(bare.get()) && referenceFrames < 100000) {
        frame(stage, context);
        ++referenceFrames;
    }
    const double referenceMs = msSince(start);
    QXTerrain::releaseTerrain(folder + "bare");
    bare.release();  // released (deleted) with its blocks above

    auto* scene = QXScene::createObj();
    stage->addChild(scene);
    start = Clock::now();
    scene->setSceneFile(folder + "scene.xml");
    int loadFrames = 0;
    while ((!scene->isInited() || scene->getScenePercent() < 1.0f) && loadFrames < 100000) {
        frame(stage, context);
        ++loadFrames;
    }
    const double loadMs = msSince(start);

    const float extent = static_cast<float>(kChunks * kTile * kTileSize);
    QXCamera& camera = QXCamera::sceneCamera();
    camera.perspective(60.0f, 800.0f, 600.0f, 1.0f, 10000.0f);
    camera.lookAt(extent / 2, -extent * 0.3f, extent * 0.9f, extent / 2, extent / 2, 0.0f, &QXVector3::Z_AXIS);
    QXRenderContext::sLightAmbient = QXVector4(0.6f, 0.6f, 0.6f, 1.0f);
    for (int i = 0; i < 10; ++i)
        frame(stage, context);
    start = Clock::now();
    for (int i = 0; i < frames; ++i)
        frame(stage, context);
    const double frameMs = msSince(start) / frames;
    const double rss = residentMb();

    std::printf(
        "qxengine scene load: %d x %d chunks, %d scene-object records, %.1f ms (%d frames) to "
        "getScenePercent() == 1\n",
        kChunks, kChunks, scene->getSceneObjSize(), loadMs, loadFrames);
    std::printf("reference (the same blocks into a bare terrain): %.1f ms (%d frames)\n", referenceMs, referenceFrames);
    const int drawCalls = stage->renderState.drawCalls;
    std::printf("loaded scene drawn: %.3f ms per frame over %d frames, %d draw calls, %d triangles\n", frameMs, frames,
                drawCalls, stage->renderState.triangles);
    std::printf("resident %.1f MB\n", rss);
    std::fflush(stdout);

    stage->removeChildren(false);
    delete scene;
    QXTerrain::releaseTerrain(folder + "scene.xml");
    QXDisposePool::instance()->drain();
    delete assets;
    QXFreeGPUManager::instance()->dispose();
    delete context;
    delete stage;
    bench.window.close();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    if (drawCalls <= 0) {
        std::fprintf(stderr, "the loaded scene drew nothing: its frame time measures nothing\n");
        return 1;
    }
    return 0;
}
