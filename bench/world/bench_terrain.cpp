// Terrain on the engine: a 16 x 16-chunk terrain (16 x 16 cells of 8 units
// per chunk, four texture layers) drawn every frame into an 800 x 600
// window, against the same triangles drawn as plain coloured 3D shapes
// (one per chunk) in the same run; then height-brush edits per second on
// the same terrain. Prints milliseconds per frame, draw calls and the
// resident memory.
// Usage: bench_terrain [frames [brushes]]
#include <SDL.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "app/EngineComposition.h"
#include "bench/support/BenchStage.h"
#include "core/EngineModules.h"
#include "core/QXDisposePool.h"
#include "display/QXStage.h"
#include "render/QXBitmapData.h"
#include "render/QXCamera.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderContext.h"
#include "render/QXTexture.h"
#include "render/d3d9/DirectX9Context.h"
#include "tests/support/OffscreenStage.h"
#include "tests/support/OffscreenWindow.h"
#include "world/QXShape3D.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainEditor.h"

namespace {

// One side of the terrain is kChunks * kTile * kTileSize = 16 * 16 * 8 = 2,048 units; the camera
// and the brush positions both scale with that product.
constexpr int kChunks = 16;
constexpr int kTile = 16;
constexpr int kTileSize = 8;

double residentMb()
{
    // The second field of statm counts resident pages, hence the multiplication by the page size.
    // If the file can't be read, resident stays 0 and so does the result.
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Mean milliseconds of the timed frames, with the draw calls read once after the last of them.
struct Timing {
    double ms;
    int drawCalls;
};

// Draws warmup + frames frames but adds up only those after the warmup, so first-use costs stay
// out of the mean. frames is the divisor and has to be above zero.
Timing drawFrames(OffscreenStage* stage, DirectX9Context* context, int frames, int warmup)
{
    using Clock = std::chrono::steady_clock;
    double total = 0.0;
    QXBitmapData readBack;
    for (int frame = 0; frame < warmup + frames; ++frame) {
        // The clock covers the whole frame, from the stage's advance through to present.
        const Clock::time_point start = Clock::now();
        stage->advance();
        context->beginFrame();
        context->clear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0xFFFF);
        stage->renderTree();
        context->endFrame();
        context->present();
        if (frame >= warmup)
            total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    return {total / frames, stage->renderState.drawCalls};
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    const int brushes = argc > 2 ? std::atoi(argv[2]) : 2000;
    BenchStage bench;
    if (!bench.open("terrain"))
        return 1;
    OffscreenStage* stage = bench.stage;
    DirectX9Context* context = bench.context;

    const uint32_t colours[4] = {0xFF408030u, 0xFF806040u, 0xFFC0C080u, 0xFF707070u};
    std::vector<std::unique_ptr<QXBitmapData>> pixels;
    std::vector<QXTexture*> layers;
    // The XOR touches only the low five bits of a colour, giving each layer a faint pattern. At x
    // = 3, y = 2 the sum is 47, masked to 15, and 0xFF408030 becomes 0xFF40803F.
    for (uint32_t c : colours) {
        pixels.push_back(std::make_unique<QXBitmapData>(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                pixels.back()->setPixel(x, y, c ^ static_cast<uint32_t>((x * 7 + y * 13) & 0x1F));
        layers.push_back(context->createTexture(16, 16, 0, false, false, pixels.back().get()));
    }

    std::unique_ptr<QXTerrain> terrain(QXTerrain::createObj());
    terrain->initWithSize(kChunks, kChunks, kTile, kTileSize, 4, true);
    const int W = terrain->gridWidth();
    // W * W covers the grid because the terrain is square. Heights repeat every 23 entries within
    // 0 to 22: 0, 14, 5 and so on.
    for (int i = 0; i < W * W; ++i) {
        terrain->mHeightVals[static_cast<std::size_t>(i)] = static_cast<float>((i * 37) % 23);
        // The unsigned product wraps, and the shift leaves 24 bits below the fixed top byte: i = 1
        // gives 0xFF9E3779.
        terrain->mAlphaData[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    }
    terrain->mGroundVals = terrain->mHeightVals;
    for (QXTerrainChunk* chunk : terrain->mChunks) {
        chunk->mTextureFiles = {"", "", "", ""};
        terrain->addChunk(chunk);
        // Texture i goes to layer i + 1, so entry 0 of layers() is left as it was. The chunks
        // share these four textures, which main deletes at the end.
        for (int i = 0; i < 4; ++i)
            chunk->layers()[static_cast<std::size_t>(i + 1)]->setTexture(layers[static_cast<std::size_t>(i)]);
    }

    const float extent = static_cast<float>(kChunks * kTile * kTileSize);
    QXCamera& camera = QXCamera::sceneCamera();
    camera.perspective(60.0f, 800.0f, 600.0f, 1.0f, 10000.0f);
    // The eye is at (1024, -614.4, 1843.2), outside the near edge, looking at the centre of the
    // ground with Z up.
    camera.lookAt(extent / 2, -extent * 0.3f, extent * 0.9f, extent / 2, extent / 2, 0.0f, &QXVector3::Z_AXIS);
    QXRenderContext::sLightAmbient = QXVector4(0.6f, 0.6f, 0.6f, 1.0f);

    for (QXTerrainChunk* chunk : terrain->mChunks)
        stage->addChild(chunk);
    const Timing terrainFrames = drawFrames(stage, context, frames, 10);
    // Taken off the stage so that the reference is timed alone; the chunks must outlive this, as
    // their vertices are read next.
    for (QXTerrainChunk* chunk : terrain->mChunks)
        stage->removeChild(chunk);

    // The reference: the same triangles as coloured 3D shapes.
    std::vector<QXShape3D*> shapes;
    for (QXTerrainChunk* chunk : terrain->mChunks) {
        auto* shape = new QXShape3D();
        const std::vector<float>& v = chunk->getVertices();
        const std::vector<uint16_t>& idx = chunk->getIndices();
        shape->setPenColor(0.5f, 0.6f, 0.4f, 1.0f);
        // The k + 2 bound skips an incomplete last triple and copes with an index count of 0.
        for (std::size_t k = 0; k + 2 < chunk->getIndexCount(); k += 3) {
            auto at = [&](std::size_t n) {
                // A vertex takes 17 floats, the first three its position within the chunk. The
                // shape itself is never moved, so the chunk's x and y are added here.
                const float* p = &v[static_cast<std::size_t>(idx[k + n]) * 17];
                return QXVector3(p[0] + chunk->getPositionX(), p[1] + chunk->getPositionY(), p[2]);
            };
            shape->drawTriangle3D(at(0), at(1), at(2));
        }
        stage->addChild(shape);
        shapes.push_back(shape);
    }
    const Timing shapeFrames = drawFrames(stage, context, frames, 10);
    // Read while the terrain, its textures and the shapes are all still alive.
    const double rss = residentMb();

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    QXPoint p;
    // The multipliers scatter the edits over the terrain the same way in every run: (0, 0), then
    // (1775, 281). No frame is drawn inside this timing.
    for (int i = 0; i < brushes; ++i) {
        p.x = static_cast<float>((i * 7919) % static_cast<int>(extent));
        p.y = static_cast<float>((i * 104729) % static_cast<int>(extent));
        QXTerrainEditor::increaseHeightVals(terrain.get(), &p, 64.0f, 1.0f);
    }
    const double brushSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("qxengine terrain: %d x %d chunks of %d x %d cells, %.3f ms per frame over %d frames, %d draw calls\n",
                kChunks, kChunks, kTile, kTile, terrainFrames.ms, frames, terrainFrames.drawCalls);
    std::printf("reference (same triangles as coloured 3D shapes): %.3f ms per frame, %d draw calls\n", shapeFrames.ms,
                shapeFrames.drawCalls);
    std::printf("height brush (radius 64): %.0f edits per second\n", brushes / brushSeconds);
    std::printf("resident %.1f MB\n", rss);
    std::fflush(stdout);

    // The stage lets go of the shapes first, since the loop below deletes them.
    stage->removeChildren(false);
    for (QXShape3D* shape : shapes)
        delete shape;
    // The terrain goes before the textures its layers point to, and everything made with the
    // context goes before the context.
    terrain.reset();
    QXDisposePool::instance()->drain();
    QXFreeGPUManager::instance()->dispose();
    for (QXTexture* t : layers) {
        t->dispose();
        delete t;
    }
    delete context;
    delete stage;
    bench.window.close();
    return 0;
}
