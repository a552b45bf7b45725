// Billboard particles on the engine: a window of 800 x 600, the device, the
// stage, and enough particle systems of 30 particles (the most one system
// simulates) to hold N live particles. Every frame steps every system once
// and draws the stage with present, so update and draw are timed the way
// LÖVE's update and draw are. Prints milliseconds per frame, the CPU time
// the main thread spent per frame (the rasteriser's threads not counted),
// the draw calls of a frame and the resident memory.
// QX_BENCH_SEPARATE_DRAWS=1 draws every system on its own, as before
// neighbouring systems shared their draws, for a comparison in one run.
// Usage: bench_particles [count [frames [warmup]]]
#include <SDL.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/EngineComposition.h"
#include "bench/support/BenchStage.h"
#include "core/EngineModules.h"
#include "core/QXDisposePool.h"
#include "core/QXRandom.h"
#include "display/QXStage.h"
#include "particles/QXBoxEmitter.h"
#include "particles/QXParticleEmitter.h"
#include "particles/QXParticleSystemRender.h"
#include "render/QXBitmapData.h"
#include "render/QXCamera.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXTexture.h"
#include "render/d3d9/DirectX9Context.h"
#include "tests/support/OffscreenStage.h"
#include "tests/support/OffscreenWindow.h"

namespace {

// The same 16 x 16 picture as the LÖVE scene: a white square whose alpha
// falls off toward its edge.
QXBitmapData makeSpark()
{
    QXBitmapData pixels(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int edge = std::min(std::min(x, 15 - x), std::min(y, 15 - y));
            const uint32_t alpha = static_cast<uint32_t>(std::min(255, 64 + edge * 32));
            pixels.setPixel(x, y, (alpha << 24) | 0xFFFFFFu);
        }
    }
    return pixels;
}

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU seconds the calling thread has used (user and system), from the
// kernel's per-thread counters, as the LÖVE scene reads them.
double threadCpuSeconds()
{
    std::ifstream stat("/proc/thread-self/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long ticks = 0;
    // After the name: state is the first field, user and system time the
    // 12th and 13th.
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12)
            ticks += std::atol(field.c_str());
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    const int warmup = argc > 3 ? std::atoi(argv[3]) : 10;
    BenchStage bench;
    if (!bench.open("particles"))
        return 1;
    OffscreenStage* stage = bench.stage;
    DirectX9Context* context = bench.context;

    if (std::getenv("QX_BENCH_SEPARATE_DRAWS"))
        QXParticleSystemRender::setDrawMerging(false);
    QXBitmapData sparkPixels = makeSpark();
    QXTexture* spark = context->createTexture(16, 16, 0, false, false, &sparkPixels);

    // Looking down on the 800 x 600 plane, one unit to a pixel.
    QXCamera& camera = QXCamera::sceneCamera();
    camera.ortho(800.0f, 600.0f, 1.0f, 1000.0f);
    camera.lookAt(400.0f, 300.0f, 500.0f, 400.0f, 300.0f, 0.0f, &QXVector3::Y_AXIS);

    QXRandom::seed(12345);
    std::vector<QXParticleSystemRender*> systems;
    for (int left = count; left > 0; left -= QXParticleSystem::kMaxQuota) {
        auto* system = QXParticleSystemRender::createObj();
        system->quota = std::min(left, QXParticleSystem::kMaxQuota);
        system->time_to_live_min = system->time_to_live_max = 1e6f;
        system->mBlendAdditive = true;
        QXParticleEmitter* box = QXParticleSystem::createEmitter("box");
        box->emission_force = true;
        box->velocity_min = 10.0f;
        box->velocity_max = 40.0f;
        box->angle_max = 360.0f;
        box->direction = QXVector3(1.0f, 0.0f, 0.0f);
        box->particle_width_min = box->particle_width_max = 16;
        box->particle_height_min = box->particle_height_max = 16;
        system->setEmitter(box);
        system->setPosition(400.0f, 300.0f, 0.0f);
        system->initTotalParticles();
        // The benchmark steps the systems itself, once a frame; paused, the
        // scheduler leaves them alone.
        system->pause();
        system->setTexture(spark);
        stage->addChild(system);
        systems.push_back(system);
    }
    // The box emitters span the window.
    for (QXParticleSystemRender* system : systems) {
        auto* box = dynamic_cast<QXBoxEmitter*>(system->emitter);
        if (box) {
            box->width = 800.0f;
            box->height = 600.0f;
            box->depth = 0.0f;
        }
    }

    using Clock = std::chrono::steady_clock;
    double updateMs = 0.0, drawMs = 0.0;
    int live = 0;
    double busyStart = 0.0;
    for (int frame = 0; frame < warmup + frames; ++frame) {
        if (frame == warmup)
            busyStart = threadCpuSeconds();
        Clock::time_point start = Clock::now();
        stage->advance();
        // One simulation step per frame for every system, as LÖVE updates
        // every particle every frame.
        for (QXParticleSystemRender* system : systems) {
            system->mStepTime = 1.0f / 60.0f;
            system->mElapsed += 1.0f / 60.0f;
            system->updateParticles(false);
        }
        Clock::time_point updated = Clock::now();
        context->beginFrame();
        context->clear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0xFFFF);
        stage->renderTree();
        context->endFrame();
        context->present();
        Clock::time_point presented = Clock::now();
        if (frame >= warmup) {
            updateMs += std::chrono::duration<double, std::milli>(updated - start).count();
            drawMs += std::chrono::duration<double, std::milli>(presented - updated).count();
        }
    }
    const double busyMs = (threadCpuSeconds() - busyStart) * 1000.0 / frames;
    for (QXParticleSystemRender* system : systems)
        live += system->getLiveCount();
    // No timed frames: the short run of a whole-process timing.
    if (frames > 0)
        std::printf(
            "qxengine: %d live particles in %zu systems, %.3f ms per frame over %d frames (update %.3f, draw and "
            "present %.3f; main thread busy %.3f; %d draw calls), resident %.1f MB\n",
            live, systems.size(), (updateMs + drawMs) / frames, frames, updateMs / frames, drawMs / frames, busyMs,
            stage->renderState.drawCalls, residentMb());

    std::fflush(stdout);
    // Disposed with the stage's children, the systems go with the pool.
    stage->removeChildren(true);
    QXDisposePool::instance()->drain();
    QXFreeGPUManager::instance()->dispose();
    spark->dispose();
    delete spark;
    delete context;
    delete stage;
    bench.window.close();
    return 0;
}
