// A list scrolled by the wheel, one notch (one row) a frame, on a real
// device: a hidden 800 x 600 window (run it under Xvfb for GPU figures).
// Two lists in one run, 1,000 and 10,000 rows of 24 px, each row a check
// box with a title and a plate: the cost of a frame must follow the rows in
// the window, not the count. Reports ms per frame, draw calls and resident
// memory for each.
// Usage: bench_list_scroll [frames [warmup]]
#include <SDL.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/EngineComposition.h"
#include "core/EngineModules.h"
#include "core/QXDisposePool.h"
#include "core/QXMouseEvent.h"
#include "display/QXImage.h"
#include "display/QXSprite.h"
#include "display/QXStage.h"
#include "render/QXBitmapData.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXTexture.h"
#include "render/d3d9/DirectX9Context.h"
#include "tests/support/OffscreenStage.h"
#include "tests/support/OffscreenWindow.h"
#include "ui/QXCheckBox.h"
#include "ui/QXList.h"
#include "ui/QXScroll.h"
#include "ui/QXUIManager.h"

namespace {

constexpr int kRowHeight = 24;
constexpr int kWindowHeight = 480;

double residentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

QXList* makeList(QXSprite* root, QXTexture* plate, int rows)
{
    QXList* list = QXList::createObj();
    list->initWithEmpty();
    list->setPositionX(100);
    list->setPositionY(60);
    list->setWidth(400);
    list->setHeight(kWindowHeight);
    QXScroll* bar = list->getVScroll();
    bar->setWidth(16);
    bar->setMaxVal(static_cast<float>(rows * kRowHeight - kWindowHeight));
    bar->setStepVal(kRowHeight);
    bar->setCurrVal(0);
    for (int i = 0; i < rows; ++i) {
        QXCheckBox* row = QXCheckBox::createObj();
        row->setHeight(kRowHeight);
        row->setTitleText("Row " + std::to_string(i));
        QXImage* image = QXImage::createObj();
        image->setTexture(plate);
        image->setWidth(400);
        image->setHeight(kRowHeight - 2);
        row->addChild(image, -1);
        list->addItem(row);
    }
    root->addChild(list, -1);
    return list;
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    const int warmup = argc > 2 ? std::atoi(argv[2]) : 20;
    OffscreenWindow window;
    if (!window.open("list scroll", 800, 600)) {
        std::fprintf(stderr, "no window: %s\n", window.getError().c_str());
        return 1;
    }
    EngineModules modules;
    registerEngineModules(modules);
    auto* stage = new OffscreenStage(window.getHandle());
    stage->useModules(modules);
    stage->setWidth(800);
    stage->setHeight(600);
    stage->init();
    auto* context = new DirectX9Context();
    context->createDevice(stage);
    SDL_GL_SetSwapInterval(0);
    QXBitmapData platePixels(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            platePixels.setPixel(x, y, 0xFF304060u);
    QXTexture* plate = context->createTexture(4, 4, 0, false, false, &platePixels);
    auto* root = new QXSprite();
    stage->addChild(root, -1);
    QXUIManager::init(root);

    // The first list pays for the programs and the glyph cache: a short one
    // goes first, unreported.
    for (int rows : {100, 1000, 10000}) {
        const double before = residentMegabytes();
        QXList* list = makeList(root, plate, rows);
        const double built = residentMegabytes();
        using Clock = std::chrono::steady_clock;
        double totalMs = 0.0;
        double wheelMs = 0.0;
        int drawCalls = 0;
        int direction = -120;
        QXScroll* bar = list->getVScroll();
        for (int frame = 0; frame < warmup + frames; ++frame) {
            // Down one row a frame, back up at the end.
            if (bar->getCurrVal() >= bar->getMaxVal())
                direction = 120;
            else if (bar->getCurrVal() <= bar->getMinVal())
                direction = -120;
            Clock::time_point start = Clock::now();
            QXMouseEvent wheel;
            wheel.init(stage, QXMouseEvent::MOUSE_WHEEL);
            wheel.stageX = 300;
            wheel.stageY = 300;
            wheel.delta = direction;
            stage->dispatch(&wheel);
            Clock::time_point wheeled = Clock::now();
            stage->advance();
            context->beginFrame();
            context->clear(0, 0, 0, 1, 1.0f, 0, 0xFFFF);
            stage->renderTree();
            context->endFrame();
            context->present();
            Clock::time_point done = Clock::now();
            if (frame >= warmup) {
                totalMs += std::chrono::duration<double, std::milli>(done - start).count();
                wheelMs += std::chrono::duration<double, std::milli>(wheeled - start).count();
                drawCalls += stage->renderState.drawCalls;
            }
        }
        if (rows != 100)
            std::printf(
                "list of %5d rows: %.3f ms per frame (wheel %.3f) over %d frames, %.1f draw calls per frame, "
                "%d rows shown; resident %.1f MB (+%.1f MB for the list)\n",
                rows, totalMs / frames, wheelMs / frames, frames, static_cast<double>(drawCalls) / frames,
                list->getShownEnd() - list->getShownFirst(), residentMegabytes(), built - before);
        root->removeChild(list, true);
        stage->advance();
        QXDisposePool::instance()->drain();
    }

    stage->removeChildren(true);
    QXDisposePool::instance()->drain();
    QXFreeGPUManager::instance()->dispose();
    plate->dispose();
    delete plate;
    delete context;
    delete stage;
    window.close();
    return 0;
}
