// The worst frame after a scene load, with and without handing the scene's
// programs to the warm-up, in the same run. A scene of 4 x 4 chunks (two or
// three texture layers), a water, flowers and 40 box scene objects is read
// from local files into an 800 x 600 window; the frame loop warms within
// its budget each frame (as the app does) and the scene is shown once its
// objects are read. Measured: the slowest frame from the load's start until
// 30 frames after the scene is shown, the first shown frame, and the
// programs the shown frames compiled. With the gathering the scene is shown
// either as soon as it is read or once its programs are warm as well. Mesa's disk cache is off so that one
// run does not warm the next; each form runs alternately, minimum of runs.
// Prints the resident memory too. A load that does not finish within a
// minute ends the run with status 1 and what was still missing.
// Usage: bench_scene_warmup [runs] [budget ms]
#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FixturePng.h"
#include "ModelFixtures.h"
#include "app/EngineComposition.h"
#include "assets/QXAssets.h"
#include "bench/support/BenchStage.h"
#include "core/EngineModules.h"
#include "core/QXByteArray.h"
#include "core/QXDisposePool.h"
#include "core/QXXML.h"
#include "display/QXStage.h"
#include "render/QXCamera.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXProgramCache.h"
#include "render/QXProgramWarmup.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "render/QXTexture.h"
#include "render/d3d9/DirectX9Context.h"
#include "tests/support/OffscreenStage.h"
#include "tests/support/OffscreenWindow.h"
#include "world/QXFlower.h"
#include "world/QXMap.h"
#include "world/QXProgramWarmService.h"
#include "world/QXScene.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainObj.h"
#include "world/QXWater.h"

namespace {

constexpr int kChunks = 4;
constexpr int kTile = 16;
constexpr int kTileSize = 8;
constexpr int kObjects = 40;
constexpr int kShownFrames = 30;
// A load that takes longer is taken as one that never finishes: the scene
// reads a few small local files and compiles a few dozen programs.
constexpr double kLoadBoundSeconds = 60.0;

using Clock = std::chrono::steady_clock;

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return out.good();
}

bool writeScene(const std::string& folder)
{
    std::unique_ptr<QXTerrain> terrain(QXTerrain::createObj());
    terrain->initWithSize(kChunks, kChunks, kTile, kTileSize, 2, true);
    for (std::size_t i = 0; i < terrain->mHeightVals.size(); ++i)
        terrain->mHeightVals[i] = terrain->mGroundVals[i] = static_cast<float>((i * 37) % 23);
    terrain->mTextures = {"grass.png", "rock.png", "sand.png"};
    for (std::size_t i = 0; i < terrain->mChunks.size(); ++i) {
        QXTerrainChunk* chunk = terrain->mChunks[i];
        chunk->mTextureFiles = i % 2 ? std::vector<std::string>{"grass.png", "rock.png"}
                                     : std::vector<std::string>{"grass.png", "rock.png", "sand.png"};
        terrain->addChunk(chunk);
    }
    QXWater* water = QXWater::createObj();
    water->setTexture("water.png");
    water->mHeight = 12.0f;
    water->mChunkIndex = 0;
    water->addCell(terrain.get(), 0, -1, -1);
    terrain->addWater(water);
    QXFlower* flower = QXFlower::createObj();
    flower->setTexture("flower.png");
    flower->mChunkIndex = 5;
    for (int i = 0; i < 20; ++i)
        flower->drawFlower(QXVector3(140.0f + i * 3.0f, 150.0f + (i * 7) % 40, 8.0f), 10.0f, i * 17.0f);
    terrain->addFlower(flower);
    if (!QXTerrainObj::saveBlocks(terrain.get(), folder))
        return false;
    const int extent = kChunks * kTile * kTileSize;
    QXMap map;
    map.initWithEmpty(static_cast<float>(extent), static_cast<float>(extent), kTileSize, kTileSize);
    QXByteArray bytes;
    if (!map.writeByteArray(bytes))
        return false;
    if (!writeBytes(folder + "scene.map",
                    std::string(reinterpret_cast<const char*>(bytes.data()), bytes.getPosition())))
        return false;
    // Scene objects ask for the animation set beside their mesh, and the
    // mesh for the textures its chunks name (the fixture models' own files):
    // a missing file would keep the load unfinished. The box has no
    // animation to play.
    if (!modelfix::writeFixtures(folder) ||
        !writeBytes(folder + "box.mesh", modelfix::writeMesh(modelfix::cubeMesh())) ||
        !writeBytes(folder + "box.txt", std::string()))
        return false;
    // Specular objects ask for a normal and a specular map beside each
    // texture of their mesh.
    for (const modelfix::MeshChunk& chunk : modelfix::cubeMesh().chunks) {
        const std::size_t dot = chunk.texture.rfind('.');
        if (dot == std::string::npos)
            continue;
        const std::string stem = chunk.texture.substr(0, dot);
        if (!writeBytes(folder + stem + "_n.png", modelfix::writeSolidPng(8, 8, 128, 128, 255, 255)) ||
            !writeBytes(folder + stem + "_s.png", modelfix::writeSolidPng(8, 8, 96, 96, 96, 255)))
            return false;
    }
    // The blocks' writer adds the water's and the flowers' textures to the
    // terrain's list; a document that names fewer makes their blocks refused.
    std::string textures;
    for (const std::string& texture : terrain->mTextures)
        textures += "<texture>" + texture + "</texture>";
    std::string xml =
        "<scene version=\"1.0\">\n<terrain col=\"4\" row=\"4\" tile=\"16\" tileSize=\"8\" "
        "exportSize=\"2\" uvTile=\"4\">" +
        textures +
        "</terrain>\n<map>scene.map</map>\n"
        "<sceneWidth>512</sceneWidth>\n<sceneHeight>512</sceneHeight>\n";
    for (int i = 0; i < kObjects; ++i) {
        const int x = (i * 7919) % extent, y = (i * 104729) % extent;
        xml += "<sceneObj><name>box" + std::to_string(i) + "</name><file>box.mesh</file><position>" +
               std::to_string(x) + "," + std::to_string(y) + ",10</position><scale>6,6,6</scale><specular>" +
               std::to_string(i % 2) + "</specular></sceneObj>\n";
    }
    xml += "</scene>\n";
    return writeBytes(folder + "scene.xml", xml);
}

struct Engine {
    OffscreenStage* stage = nullptr;
    DirectX9Context* context = nullptr;
    QXAssets* assets = nullptr;
    QXProgramWarmup warmup;
    std::vector<QXProgramWarmService::Source> sources;
    bool gathering = false;
    double budgetMs = 4.0;
};

// One frame as the app runs it: advance, warm within the budget, draw.
double frame(Engine& engine)
{
    const Clock::time_point start = Clock::now();
    engine.stage->advance();
    std::vector<int> ids;
    for (std::size_t i = 0; i < engine.sources.size();) {
        const bool done = engine.sources[i](ids);
        if (done)
            engine.sources.erase(engine.sources.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    for (int id : ids)
        engine.warmup.want(id);
    if (engine.warmup.pending() > 0)
        engine.warmup.warm(engine.budgetMs);
    engine.context->beginFrame();
    engine.context->clear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0xFFFF);
    engine.stage->renderTree();
    engine.context->endFrame();
    engine.context->present();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Result {
    // False when the load did not finish within kLoadBoundSeconds.
    bool loaded = false;
    double worstMs = 0.0;
    double firstShownMs = 0.0;
    double loadMs = 0.0;
    int loadFrames = 0;
    int handed = 0;
    int shownCompiles = 0;
};

int compiledCount()
{
    int n = 0;
    for (const auto& entry : sProgramSources)
        n += QXProgramCache::instance()->isCompiled(entry.first) ? 1 : 0;
    return n;
}

Result loadAndShow(Engine& engine, const std::string& folder, bool gathering, bool waitForWarm)
{
    Result result;
    QXProgramCache::instance()->dispose();
    engine.gathering = gathering;
    auto* scene = QXScene::createObj();
    const Clock::time_point start = Clock::now();
    scene->setSceneFile(folder + "scene.xml");
    // The loading screen: the scene is shown once its objects are read, or
    // once its programs are warm too.
    auto loading = [&] {
        if (!scene->isInited() || scene->getScenePercent() < 1.0f)
            return true;
        return waitForWarm && (!engine.sources.empty() || engine.warmup.pending() > 0);
    };
    while (loading()) {
        if (Clock::now() - start > std::chrono::duration<double>(kLoadBoundSeconds)) {
            std::fprintf(stderr,
                         "the scene did not finish loading within %.0f s (%d frames): inited %d, loaded %.3f, "
                         "warm-up sources %zu, programs pending %zu\n",
                         kLoadBoundSeconds, result.loadFrames, scene->isInited() ? 1 : 0,
                         static_cast<double>(scene->getScenePercent()), engine.sources.size(), engine.warmup.pending());
            return result;
        }
        result.worstMs = std::max(result.worstMs, frame(engine));
        ++result.loadFrames;
    }
    result.loaded = true;
    result.loadMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    result.handed = static_cast<int>(engine.warmup.pending()) + compiledCount();
    engine.stage->addChild(scene);
    const int before = compiledCount();
    for (int i = 0; i < kShownFrames; ++i) {
        const double ms = frame(engine);
        if (i == 0)
            result.firstShownMs = ms;
        result.worstMs = std::max(result.worstMs, ms);
    }
    result.shownCompiles = compiledCount() - before;
    engine.stage->removeChild(scene, false);
    delete scene;
    QXTerrain::releaseTerrain(folder + "scene.xml");
    QXDisposePool::instance()->drain();
    // Everything the load made goes, so the next run loads from the files.
    for (auto* table : {&engine.assets->Maps, &engine.assets->TerrainObjs, &engine.assets->Meshes}) {
        for (auto& entry : *table)
            delete entry.second;
        table->clear();
    }
    for (auto& entry : engine.assets->XMLs)
        delete entry.second;
    engine.assets->XMLs.clear();
    // The file bytes the queue kept: a mesh empties its own once read, and
    // the next load would build from those instead of reading the file.
    engine.assets->ByteArrays.clear();
    engine.sources.clear();
    while (engine.warmup.pending() > 0)
        engine.warmup.warm(0.0);
    return result;
}

void print(const char* name, const std::vector<Result>& runs)
{
    Result best = runs[0];
    for (const Result& r : runs) {
        best.worstMs = std::min(best.worstMs, r.worstMs);
        best.firstShownMs = std::min(best.firstShownMs, r.firstShownMs);
        best.loadMs = std::min(best.loadMs, r.loadMs);
    }
    std::printf(
        "%-22s worst frame %8.1f ms  first shown frame %8.1f ms  load %7.1f ms (%d frames)  "
        "programs handed %2d, compiled by shown frames %2d\n",
        name, best.worstMs, best.firstShownMs, best.loadMs, best.loadFrames, best.handed, best.shownCompiles);
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double budget = argc > 2 ? std::atof(argv[2]) : 4.0;
    // Before the device: one run must not find the last one's programs in
    // the driver's cache.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
    char pattern[] = "/tmp/bench_scene_warmup_XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = std::string(pattern) + "/";
    if (!writeScene(folder)) {
        std::fprintf(stderr, "cannot write the scene into %s\n", folder.c_str());
        return 1;
    }
    // The scene objects name their mesh relative to the working folder.
    if (chdir(folder.c_str()) != 0)
        return 1;
    Engine engine;
    engine.budgetMs = budget;
    BenchStage bench;
    bench.modules.provide(QXProgramWarmService{[&engine](QXProgramWarmService::Source source) {
        if (engine.gathering)
            engine.sources.push_back(std::move(source));
    }});
    if (!bench.open("scene warm-up"))
        return 1;
    engine.stage = bench.stage;
    engine.context = bench.context;
    EngineModules& modules = bench.modules;
    engine.assets = new QXAssets();
    engine.assets->useModules(modules);
    engine.assets->setLoaderCount(4);
    for (const char* name : {"grass.png", "rock.png", "sand.png", "water.png", "flower.png", "tex_noise", "tex_white"})
        engine.assets->Textures[name] = engine.context->createTexture(4, 4, 0, false, false, nullptr);

    const float extent = static_cast<float>(kChunks * kTile * kTileSize);
    QXCamera& camera = QXCamera::sceneCamera();
    camera.perspective(60.0f, 800.0f, 600.0f, 1.0f, 10000.0f);
    camera.lookAt(extent / 2, -extent * 0.3f, extent * 0.9f, extent / 2, extent / 2, 0.0f, &QXVector3::Z_AXIS);
    QXRenderContext::sLightAmbient = QXVector4(0.6f, 0.6f, 0.6f, 1.0f);
    QXRenderer::sOpenFogLamp = true;
    QXRenderContext::sFogParams = QXVector4(300.0f, 1500.0f, 0.0f, 0.0f);
    QXRenderContext::sLampRange = 200;

    std::vector<Result> without, with, withWait;
    // Frames of a load that never finished time nothing worth printing.
    auto run = [&](std::vector<Result>& form, bool gathering, bool waitForWarm) {
        form.push_back(loadAndShow(engine, folder, gathering, waitForWarm));
        return form.back().loaded;
    };
    for (int i = 0; i < runs; ++i) {
        if (!run(without, false, false) || !run(with, true, false) || !run(withWait, true, true))
            return 1;
    }
    std::printf(
        "scene of %d x %d chunks, a water, flowers and %d box objects; warm-up budget %.1f ms a frame; "
        "minimum of %d runs each\n",
        kChunks, kChunks, kObjects, budget, runs);
    print("without the gathering", without);
    print("with, shown when read", with);
    print("with, shown when warm", withWait);
    std::printf("resident %.1f MB\n", residentMb());
    std::fflush(stdout);

    QXDisposePool::instance()->drain();
    for (auto& entry : engine.assets->Textures)
        delete entry.second;
    engine.assets->Textures.clear();
    delete engine.assets;
    QXProgramCache::instance()->dispose();
    QXFreeGPUManager::instance()->dispose();
    delete engine.context;
    delete engine.stage;
    bench.window.close();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return 0;
}
