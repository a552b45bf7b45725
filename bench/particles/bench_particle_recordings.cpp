// Recorded against live particle effects: 50 effects of one endless particle
// file (30 particles each, with force and colour affectors) play at once in
// an 800 x 600 window, each under its own holder placed on a grid. Recorded:
// the file is recorded once and every system replays it. Live: the same
// file loaded in editor mode, every system simulating. Both run in the same
// process one after the other; every frame advances each system by 1/60 s
// and draws the stage with present (run it under a display, Xvfb for
// instance, so frames are really drawn). Prints milliseconds per frame (advance, draw)
// and the resident memory after each mode.
// Usage: bench_particle_recordings [effects [frames [warmup]]]
#include <SDL.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/EngineComposition.h"
#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "bench/support/BenchStage.h"
#include "core/EngineModules.h"
#include "core/QXDisposePool.h"
#include "core/QXRandom.h"
#include "core/QXXMLTree.h"
#include "display/QXStage.h"
#include "model/QXObj3D.h"
#include "particles/QXParticleSystemRender.h"
#include "particles/QXParticleTemplete.h"
#include "particles/QXParticleTempleteCache.h"
#include "render/QXBitmapData.h"
#include "render/QXCamera.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXTexture.h"
#include "render/d3d9/DirectX9Context.h"
#include "tests/support/OffscreenStage.h"
#include "tests/support/OffscreenWindow.h"

namespace {

// An effect that keeps 30 particles going. The least and greatest lifetime are both 1, so
// lifetimes don't vary between particles; what varies is angle, speed (20 to 60), width (8 to 16),
// start colour and the downward force (-40 to -80).
const char kFile[] = R"(<particle>
  <quota>30</quota><texture>spark.png</texture><local_space>1</local_space><billboard_type>1</billboard_type>
  <blend_additive>1</blend_additive><center_point>0.5,0.5</center_point>
  <time_to_live_min>1</time_to_live_min><time_to_live_max>1</time_to_live_max><durationTime>0</durationTime>
  <emitter type="box"><angle_max>360</angle_max><direction>1,0,0</direction><velocity_min>20</velocity_min>
    <velocity_max>60</velocity_max><particle_width_min>8</particle_width_min><particle_width_max>16</particle_width_max>
    <equal_width_height>1</equal_width_height><width>20</width><height>20</height><depth>0</depth>
    <colour_range_start>1,0.5,0.2,1</colour_range_start><colour_range_end>1,1,0.6,1</colour_range_end></emitter>
  <affector type="linear_force"><interpolation>1</interpolation><particle_life>1</particle_life>
    <controller time="0"><force_vector>0,-40,0</force_vector><force_vector_max>0,-80,0</force_vector_max>
    <force_min>1</force_min><force_max>1</force_max></controller></affector>
  <affector type="colour_fader"><interpolation>1</interpolation><particle_life>1</particle_life>
    <controller time="0"><red_min>0</red_min><green_min>-0.5</green_min><blue_min>-0.5</blue_min>
    <alpha_min>-1</alpha_min><red_max>0</red_max><green_max>-0.5</green_max><blue_max>-0.5</blue_max>
    <alpha_max>-1</alpha_max></controller></affector>
</particle>)";

// A white square that fades towards its border, so the benchmark needs no image file on disk.
QXBitmapData makeSpark()
{
    QXBitmapData pixels(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Distance to the nearest border, 0 on the rim and 7 in the middle. Alpha grows by 32
            // a step from 64: the rim gets 64, distance 5 gives 224, and distance 6 would give
            // 256, which the clamp holds at 255.
            const int edge = std::min(std::min(x, 15 - x), std::min(y, 15 - y));
            const uint32_t alpha = static_cast<uint32_t>(std::min(255, 64 + edge * 32));
            pixels.setPixel(x, y, (alpha << 24) | 0xFFFFFFu);
        }
    }
    return pixels;
}

// Takes the second field of statm, the resident pages, and scales it by the page size: 256 pages
// of 4096 bytes make 1.0. Where the file can't be opened both counts stay 0 and so does the
// result.
double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The two times are sums while the frames run and become averages per frame at the end of run();
// the other fields are read once, after the last frame.
struct Result {
    double advanceMs = 0.0;
    double drawMs = 0.0;
    int live = 0;
    int drawCalls = 0;
    double residentMb = 0.0;
};

// Builds the grid of effects, plays the frames, then takes the scene down again so the next run
// starts on an empty stage. The caller keeps the texture and the document, which both runs share.
// The averages divide by frames, so it must be at least 1.
Result run(QXStage& stage, DirectX9Context& context, QXTexture* spark, QXXMLTree& doc, bool recorded, int effects,
           int frames, int warmup)
{
    // Has to be set before the systems load the document below, since it selects live or recorded
    // play; it goes back to false once loading is over.
    QXAssets::FOR_EDITOR = !recorded;
    // Both runs start from the same seed, so neither gets a luckier draw of random values.
    QXRandom::seed(12345);
    std::vector<QXObj3D*> holders;
    std::vector<QXParticleSystemRender*> systems;
    for (int i = 0; i < effects; ++i) {
        auto* holder = QXObj3D::createObj();
        // Ten to a row: effect 23 lands at x = 60 + 3 * 75 = 285, y = 80 + 2 * 110 = 300. The 50th
        // sits at 735, 520, still inside the window; a sixth row would start at y = 630, below its
        // 600.
        holder->setPosition(60.0f + static_cast<float>(i % 10) * 75.0f, 80.0f + static_cast<float>(i / 10) * 110.0f,
                            0.0f);
        stage.addChild(holder);
        auto* system = QXParticleSystemRender::createObj();
        holder->addChild(system);
        // The same name for every system, and the one main() later uses to find the recording in
        // the cache.
        system->setResUrl("bench/fountain.particle");
        system->loadXML(&doc);
        system->setTexture(spark);
        holders.push_back(holder);
        systems.push_back(system);
    }
    // The recording is made before the clock starts: its cost is a one-off
    // spread over the step loader's frames.
    if (recorded) {
        while (QXStepLoader::instance && QXStepLoader::instance->loadStep()) {
        }
    }
    QXAssets::FOR_EDITOR = false;

    using Clock = std::chrono::steady_clock;
    Result result;
    for (int frame = 0; frame < warmup + frames; ++frame) {
        const Clock::time_point start = Clock::now();
        // A fixed step whatever the real frame time, so both modes play the same stretch of effect
        // time: 600 frames are 10 seconds.
        for (QXParticleSystemRender* system : systems)
            system->advance(1000.0f / 60.0f);
        const Clock::time_point advanced = Clock::now();
        context.beginFrame();
        context.clear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0xFFFF);
        stage.renderTree();
        context.endFrame();
        context.present();
        const Clock::time_point drawn = Clock::now();
        // Warm-up frames do the full work but aren't counted: with 60 of them, frames 60 to 659
        // make up the sums.
        if (frame >= warmup) {
            result.advanceMs += std::chrono::duration<double, std::milli>(advanced - start).count();
            result.drawMs += std::chrono::duration<double, std::milli>(drawn - advanced).count();
        }
    }
    result.advanceMs /= frames;
    result.drawMs /= frames;
    for (QXParticleSystemRender* system : systems)
        result.live += system->getLiveCount();
    result.drawCalls = stage.renderState.drawCalls;
    result.residentMb = residentMb();
    // Only after the figures are read, as this disposes the systems they come from. Draining the
    // pool here frees them before the next run builds its own.
    for (QXObj3D* holder : holders)
        stage.removeChild(holder, true);
    QXDisposePool::instance()->drain();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    const int effects = argc > 1 ? std::atoi(argv[1]) : 50;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 600;
    const int warmup = argc > 3 ? std::atoi(argv[3]) : 60;
    BenchStage bench;
    if (!bench.open("particle recordings"))
        return 1;
    OffscreenStage* stage = bench.stage;
    DirectX9Context* context = bench.context;
    QXBitmapData sparkPixels = makeSpark();
    QXTexture* spark = context->createTexture(16, 16, 0, false, false, &sparkPixels);
    QXCamera& camera = QXCamera::sceneCamera();
    // With the camera centred on 400, 300 this maps one world unit to one window pixel, so holder
    // positions read as pixels. The effects at z = 0 lie 500 from the eye, between the near and
    // far planes.
    camera.ortho(800.0f, 600.0f, 1.0f, 1000.0f);
    camera.lookAt(400.0f, 300.0f, 500.0f, 400.0f, 300.0f, 0.0f, &QXVector3::Y_AXIS);
    QXXMLTree doc;
    doc.loadText(kFile);

    // Live goes first, so the resident figure of the recorded run also holds whatever memory the
    // process kept from the live one.
    const Result live = run(*stage, *context, spark, doc, false, effects, frames, warmup);
    const Result recorded = run(*stage, *context, spark, doc, true, effects, frames, warmup);
    // Null if no recording was cached. The pointer is used for the last line of output, so the
    // cache is cleared only after that.
    const QXParticleTemplete* recording = QXParticleTempleteCache::instance().find("bench/fountain.particle");
    for (const auto& [name, r] : {std::pair<const char*, const Result&>{"live", live}, {"recorded", recorded}})
        std::printf(
            "%-8s %d effects: %.3f ms per frame (advance %.3f, draw and present %.3f), %d live particles, "
            "%d draw calls, resident %.1f MB\n",
            name, effects, r.advanceMs + r.drawMs, r.advanceMs, r.drawMs, r.live, r.drawCalls, r.residentMb);
    if (recording)
        std::printf("recording: %d frames, %d particles\n", recording->getFrameCount(), recording->getParticleCount());
    std::fflush(stdout);
    QXParticleTempleteCache::instance().clear();
    QXFreeGPUManager::instance()->dispose();
    // The texture came from the context and goes before it; the window closes last, once nothing
    // is left to draw into it.
    spark->dispose();
    delete spark;
    delete context;
    delete stage;
    bench.window.close();
    return 0;
}
